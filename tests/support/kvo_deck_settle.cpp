#include "kvo_deck_settle.h"

#include <QMetaObject>
#include <QtQuickTest/quicktest.h>

namespace {

QString wordsOfLength(int length) {
    static const QString words = QStringLiteral("Sparks Finale Remix Kuer Senior Elite Blau Gold Mix ");
    QString name;
    while (name.size() < length) {
        name += words;
    }
    name.truncate(length);
    // A name does not end in a space.
    if (name.endsWith(QLatin1Char(' '))) {
        name[name.size() - 1] = QLatin1Char('x');
    }
    return name;
}

} // namespace

QQuickItem* kvoShownDeckContent(QQuickItem* from) {
    if (!from->isVisible()) {
        return nullptr;
    }
    if (from->objectName() == QLatin1String("mainDeckScreenContent")) {
        return from;
    }
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = kvoShownDeckContent(child)) {
            return found;
        }
    }
    return nullptr;
}

KvoDeckSettling kvoDeckSettleAfter(QQuickWindow& window, QQuickItem* from, const std::function<void()>& change,
                                   int bound) {
    KvoDeckSettling settling;
    QQuickItem* content = kvoShownDeckContent(from);
    QMetaObject::Connection watch;
    if (content) {
        watch = QObject::connect(content, &QQuickItem::widthChanged, content, [&settling, content, bound] {
            if (++settling.widthChanges > bound && !settling.cut) {
                settling.cut = true;
                content->parentItem()->setProperty("trackError", QString());
            }
        });
    }
    change();
    settling.rests = QQuickTest::qWaitForPolish(&window, 20000);
    QObject::disconnect(watch);
    return settling;
}

QStringList kvoDeckErrorTexts(int shortest, int longest) {
    static const QString missing = QStringLiteral("Main-Track nicht gefunden: teams/K/%1.mp3");
    static const QString undecodable =
        QStringLiteral("Main-Track konnte nicht vorbereitet werden: Audiodatei konnte nicht dekodiert werden: "
                       "teams/S/%1.mp3 (Invalid argument)");
    // Letters of every width, as file names have them.
    QString letters;
    while (letters.size() < longest) {
        letters += QStringLiteral("zero_Wim1lMfj-Q8");
    }
    QStringList texts;
    for (int length = shortest; length <= longest; ++length) {
        // The reason for an undecodable file is the longer one; from its shortest on, every other
        // length takes it.
        const QString& pattern = length >= int(undecodable.size()) - 1 && length % 2 == 1 ? undecodable : missing;
        const int nameLength = length - (int(pattern.size()) - 2);
        if (nameLength < 1) {
            continue;
        }
        // A file name of one word (the ready line breaks inside the path) or of words.
        texts << pattern.arg(length % 4 < 2 ? letters.left(nameLength) : wordsOfLength(nameLength));
    }
    return texts;
}
