#pragma once

#include <QByteArray>
#include <QString>

// Header values built from outside text, such as file names: control characters (C0, DEL, C1) are
// removed, printable ASCII stays, and "%" and every non-ASCII character are percent-encoded as
// UTF-8, so the value is plain ASCII and the original name can be read back by percent-decoding.
QByteArray kvoHeaderSafeText(const QString& text);

// The content-disposition value of a download: attachment; filename="<name>", the name made safe
// as above, with double quotes and backslashes percent-encoded too.
QByteArray kvoAttachmentDisposition(const QString& fileName);
