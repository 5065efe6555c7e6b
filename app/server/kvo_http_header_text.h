#pragma once

#include <QByteArray>
#include <QString>

// The content-disposition value of a download: attachment; filename="<name>". The name is made
// plain ASCII: control characters (C0, DEL, C1) are removed, printable ASCII stays, and "%", the
// double quote, the backslash and every non-ASCII character are percent-encoded as UTF-8, so no
// name can end the quoted string or add a parameter, and the original name can be read back by
// percent-decoding.
QByteArray kvoAttachmentDisposition(const QString& fileName);
