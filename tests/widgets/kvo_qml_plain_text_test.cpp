// Texts from outside (team and remote names, peer and package data) must never be read as markup:
// Qt's Text, Label, TextEdit and TextArea guess rich text by default and would then load images
// from any address a name contains. This scan of the views' sources finds every such item whose
// text is not a fixed text and that does not say textFormat: PlainText.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

namespace {

// Comments blanked and the insides of string literals replaced by 'x' (same length, lines kept), so
// braces, colons and operators in the result are the code's own.
QString plainTextScanMask(const QString& source) {
    QString masked = source;
    const qsizetype size = source.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = source.at(i);
        if (source.mid(i, 2) == QLatin1String("//")) {
            for (; i < size && source.at(i) != QLatin1Char('\n'); ++i) {
                masked[i] = QLatin1Char(' ');
            }
            continue;
        }
        if (source.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype close = source.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype end = close < 0 ? size : close + 2;
            for (; i < end; ++i) {
                if (source.at(i) != QLatin1Char('\n')) {
                    masked[i] = QLatin1Char(' ');
                }
            }
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            qsizetype j = i + 1;
            for (; j < size && source.at(j) != c; ++j) {
                if (source.at(j) == QLatin1Char('\\')) {
                    masked[j] = QLatin1Char('x');
                    ++j;
                }
                if (j < size) {
                    masked[j] = QLatin1Char('x');
                }
            }
            i = j + 1;
            continue;
        }
        ++i;
    }
    return masked;
}

bool plainTextScanOpens(QChar c) {
    return c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{');
}
bool plainTextScanCloses(QChar c) {
    return c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}');
}

// The first position of `wanted` outside brackets at or after `from`, or -1.
qsizetype plainTextScanTopLevel(const QString& masked, QChar wanted, qsizetype from = 0) {
    int depth = 0;
    for (qsizetype i = from; i < masked.size(); ++i) {
        const QChar c = masked.at(i);
        if (depth == 0 && c == wanted) {
            return i;
        }
        if (plainTextScanOpens(c)) {
            ++depth;
        } else if (plainTextScanCloses(c)) {
            --depth;
        }
    }
    return -1;
}

QStringList plainTextScanSplit(const QString& expression, QChar separator) {
    const QString masked = plainTextScanMask(expression);
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype at = plainTextScanTopLevel(masked, separator); at >= 0;
         at = plainTextScanTopLevel(masked, separator, start)) {
        parts << expression.mid(start, at - start);
        start = at + 1;
    }
    parts << expression.mid(start);
    return parts;
}

bool plainTextScanIsLiteral(const QString& expression) {
    static const QRegularExpression literal(
        QStringLiteral(R"(^(?:"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|-?\d+(?:\.\d+)?)$)"));
    return literal.match(expression).hasMatch();
}

// A text the code fixes itself: literals, joined with + or chosen by a condition (a ? "a" : "b"),
// and qsTr/tr calls with literals only. Anything else may carry outside data.
bool kvoQmlFixedText(const QString& text) {
    const QString expression = text.trimmed();
    const QString masked = plainTextScanMask(expression);
    if (masked.startsWith(QLatin1Char('(')) && plainTextScanTopLevel(masked.mid(1), QLatin1Char(')')) ==
                                                   masked.size() - 2) {
        return kvoQmlFixedText(expression.mid(1, expression.size() - 2)); // brackets around all of it
    }
    const qsizetype question = plainTextScanTopLevel(masked, QLatin1Char('?'));
    if (question >= 0) {
        // The ':' of this '?', past the pairs of any conditions nested in its first branch.
        int depth = 0;
        int nested = 0;
        for (qsizetype i = question + 1; i < masked.size(); ++i) {
            const QChar c = masked.at(i);
            if (plainTextScanOpens(c)) {
                ++depth;
            } else if (plainTextScanCloses(c)) {
                --depth;
            } else if (depth == 0 && c == QLatin1Char('?')) {
                ++nested;
            } else if (depth == 0 && c == QLatin1Char(':') && nested-- == 0) {
                return kvoQmlFixedText(expression.mid(question + 1, i - question - 1)) &&
                       kvoQmlFixedText(expression.mid(i + 1));
            }
        }
        return false;
    }
    const QStringList sum = plainTextScanSplit(expression, QLatin1Char('+'));
    if (sum.size() > 1) {
        return std::all_of(sum.begin(), sum.end(), [](const QString& part) { return kvoQmlFixedText(part); });
    }
    if (plainTextScanIsLiteral(expression)) {
        return true;
    }
    static const QRegularExpression translated(QStringLiteral(R"(^(?:[A-Za-z_]\w*\.)*(?:qsTr|tr)\((.*)\)$)"),
                                               QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch call = translated.match(expression);
    if (call.hasMatch()) {
        const QStringList arguments = plainTextScanSplit(call.captured(1), QLatin1Char(','));
        return std::all_of(arguments.begin(), arguments.end(),
                           [](const QString& argument) { return plainTextScanIsLiteral(argument.trimmed()); });
    }
    return false;
}

// The binding's expression from `from` to the end of its statement: a line break inside brackets,
// after an operator or before a line that goes on with one does not end it.
QString plainTextScanStatement(const QString& source, const QString& masked, qsizetype from, qsizetype end) {
    static const QRegularExpression endsOpen(QStringLiteral(R"((?:[?:+\-*/,(=!]|&&|\|\|)\s*$)"));
    static const QRegularExpression goesOn(QStringLiteral(R"(^\s*(?:[?:+.]|&&|\|\|))"));
    int depth = 0;
    qsizetype i = from;
    for (; i < end; ++i) {
        const QChar c = masked.at(i);
        if (plainTextScanOpens(c)) {
            ++depth;
        } else if (plainTextScanCloses(c)) {
            if (depth-- == 0) {
                break; // the end of the item it is bound in
            }
        } else if (depth == 0 && c == QLatin1Char(';')) {
            break;
        } else if (depth == 0 && c == QLatin1Char('\n')) {
            const QString before = masked.mid(from, i - from);
            const QString after = masked.mid(i + 1, end - i - 1);
            if (!endsOpen.match(before).hasMatch() && !goesOn.match(after).hasMatch()) {
                break;
            }
        }
    }
    return source.mid(from, i - from).simplified();
}

struct KvoQmlTextFinding {
    int line = 0;
    QString type;
    QString text; // the text binding, whitespace collapsed
};

// The text items of one QML source whose text binding is not a fixed text and that do not set
// textFormat to PlainText; and every ToolTip.text that is not a fixed text (its label cannot be
// told to show plain text).
QList<KvoQmlTextFinding> kvoQmlMarkupFindings(const QString& source) {
    static const QRegularExpression item(QStringLiteral(R"((?<![\w.])(Text|Label|TextEdit|TextArea)\s*\{)"));
    static const QRegularExpression binding(QStringLiteral(R"(\G(?<![\w.])text\s*:)"));
    static const QRegularExpression plain(
        QStringLiteral(R"(\G(?<![\w.])textFormat\s*:\s*(?:Text|TextEdit|TextArea|Label)\.PlainText\b)"));
    static const QRegularExpression toolTip(QStringLiteral(R"((?<![\w.])ToolTip\.text\s*:)"));
    const QString masked = plainTextScanMask(source);
    const auto lineAt = [&](qsizetype at) { return static_cast<int>(source.left(at).count(QLatin1Char('\n'))) + 1; };
    QList<KvoQmlTextFinding> findings;
    for (QRegularExpressionMatchIterator it = item.globalMatch(masked); it.hasNext();) {
        const QRegularExpressionMatch open = it.next();
        const qsizetype bodyStart = open.capturedEnd();
        qsizetype bodyEnd = bodyStart;
        for (int depth = 1; bodyEnd < masked.size(); ++bodyEnd) {
            depth += plainTextScanOpens(masked.at(bodyEnd)) ? 1 : plainTextScanCloses(masked.at(bodyEnd)) ? -1 : 0;
            if (depth == 0) {
                break;
            }
        }
        std::optional<QString> text;
        bool plainText = false;
        int depth = 0;
        for (qsizetype i = bodyStart; i < bodyEnd; ++i) {
            const QChar c = masked.at(i);
            if (plainTextScanOpens(c)) {
                ++depth;
            } else if (plainTextScanCloses(c)) {
                --depth;
            } else if (depth == 0) {
                const QRegularExpressionMatch textBinding = binding.match(masked, i);
                if (textBinding.hasMatch()) {
                    text = plainTextScanStatement(source, masked, textBinding.capturedEnd(), bodyEnd);
                }
                plainText = plainText || plain.match(masked, i).hasMatch();
            }
        }
        if (text && !plainText && !kvoQmlFixedText(*text)) {
            findings.append({lineAt(open.capturedStart()), open.captured(1), *text});
        }
    }
    for (QRegularExpressionMatchIterator it = toolTip.globalMatch(masked); it.hasNext();) {
        const QRegularExpressionMatch tip = it.next();
        const QString text = plainTextScanStatement(source, masked, tip.capturedEnd(), masked.size());
        if (!kvoQmlFixedText(text)) {
            findings.append({lineAt(tip.capturedStart()), QStringLiteral("ToolTip"), text});
        }
    }
    return findings;
}

// Texts that are not fixed but known safe, by file (below app/) and text binding. Two are styled on
// purpose: a countdown number, and a cut name that the view escapes itself. The tool tips show the
// program's own words only: labels their callers fix, or texts of the rules built from numbers and
// modes. (A tool tip that may show outside data is a KvoToolTip, which shows plain text.)
const std::set<std::pair<QString, QString>> kvoQmlMarkupAllowed = {
    {QStringLiteral("audio/AnalyzerDelayStepper.qml"), QStringLiteral("tip")},
    {QStringLiteral("cut_studio/CompactCutAndEightControls.qml"),
     QStringLiteral("compact.captureTexts.compactTooltip")},
    {QStringLiteral("cut_studio/CutCaptureToolRail.qml"), QStringLiteral("rail.menuTooltip")},
    {QStringLiteral("cut_studio/CutContainerCard.qml"),
     QStringLiteral(R"(card.locateMode ? "Main Player an diesem Cut starten" : )"
                    R"(KvoCutCardRules.deleteTooltip(card.deleteEnabled))")},
    {QStringLiteral("cut_studio/CutStudioEightCountControl.qml"), QStringLiteral("tooltip")},
    {QStringLiteral("cut_studio/CutStudioModeTitle.qml"), QStringLiteral("title.tooltip")},
    {QStringLiteral("cut_studio/CutStudioTimelineControl.qml"), QStringLiteral("label")},
    {QStringLiteral("cut_studio/CutStudioZoomButton.qml"), QStringLiteral("tooltip")},
    {QStringLiteral("cut_studio/EightCountMarkTile.qml"), QStringLiteral("tooltip")},
    {QStringLiteral("cut_studio/EightCountSideControl.qml"), QStringLiteral("tip")},
    {QStringLiteral("cut_studio/ExtraTracksCutStudioSection.qml"),
     QStringLiteral("section.expanded ? section.texts.hideTooltip : section.texts.showTooltip")},
    {QStringLiteral("l10n/KvoLanguageMenuButton.qml"), QStringLiteral("tooltipText")},
    {QStringLiteral("main/PlayerPanel.qml"), QStringLiteral("panel.headerTooltip")},
    {QStringLiteral("stage/CompetitionMenuButton.qml"), QStringLiteral("button.tooltip")},
    {QStringLiteral("server/PowerControlOverlay.qml"),
     QStringLiteral(R"("Korvanto fährt diesen Host in <font color=\"#EF4444\" size=\"5\"><b>" + )"
                    R"(countdown.secondsLeft + "</b></font> Sekunden automatisch herunter.")")},
    {QStringLiteral("widgets/KvoTimeRangeWheelPicker.qml"),
     QStringLiteral(R"("Cut-Zeiten wählen für: <font color=\"#2DBF6C\">" + )"
                    R"(picker.escapeMarkup(picker.cutName) + "</font>")")},
};

TEST(QmlPlainText, FixedTextsAreToldFromBindingsThatMayCarryOutsideData) {
    struct Case {
        const char* text;
        bool fixed;
    };
    const Case cases[] = {
        {R"("Fertig")", true},
        {R"('a' + "b: \"c\"")", true},
        {R"(page.english ? "Skip" : "Überspringen")", true},
        {R"(a ? (b ? "x" : "y") : "z")", true},
        {R"(page.tr("Wähle", "Choose"))", true},
        {R"(qsTr("Teams"))", true},
        {"42", true},
        {"team.name", false},
        {R"(card.team ? card.team.name : "")", false},
        {R"("Update " + updateState.version)", false},
        {R"(english ? "No teams" : modelData.label)", false},
        {R"(page.tr(name, "Choose"))", false},
        {R"(KvoTimeFunctions.formatTime(ms))", false},
        {R"("a" ? "b")", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoQmlFixedText(QString::fromUtf8(c.text)), c.fixed) << c.text;
    }
}

TEST(QmlPlainText, ScanFindsTextItemsThatMayShowOutsideMarkup) {
    const QString source = QStringLiteral(R"(import QtQuick
Item {
    // Text { text: commented.out }
    Text {
        text: card.team
              ? card.team.name : ""
        font.bold: true
    }
    Text { text: modelData.name; textFormat: Text.PlainText }
    Text {
        id: fixed
        text: english ? "Yes" : "Ja"
        Text { text: inner.value }
    }
    TextEdit {
        textFormat: TextEdit.PlainText
        text: diagnostics.path
        onTextChanged: { other.text = text }
    }
    TextEdit { text: log.line }
    Label { text: remote.id; textFormat: Text.StyledText }
    KvoText { text: remote.id }
    MouseArea { ToolTip.text: remote.name }
    Item { property string text: "x"; Text { textFormat: Text.PlainText; text: parent.text } }
}
)");
    QStringList found;
    for (const KvoQmlTextFinding& f : kvoQmlMarkupFindings(source)) {
        found << QStringLiteral("%1:%2 %3").arg(f.line).arg(f.type, f.text);
    }
    EXPECT_EQ(found.join(QLatin1Char('|')).toStdString(),
              R"(4:Text card.team ? card.team.name : ""|13:Text inner.value|20:TextEdit log.line|)"
              R"(21:Label remote.id|23:ToolTip remote.name)");
}

TEST(QmlPlainText, EveryViewShowsOutsideTextsAsPlainText) {
    const QDir app(QStringLiteral(KVO_SOURCE_DIR "/app"));
    ASSERT_TRUE(app.exists());
    std::set<std::pair<QString, QString>> allowedSeen;
    QStringList faults;
    int files = 0;
    for (QDirIterator it(app.path(), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        const QString relative = app.relativeFilePath(path);
        for (const KvoQmlTextFinding& f : kvoQmlMarkupFindings(QString::fromUtf8(file.readAll()))) {
            const std::pair<QString, QString> key{relative, f.text};
            if (kvoQmlMarkupAllowed.contains(key)) {
                allowedSeen.insert(key);
                continue;
            }
            faults << QStringLiteral("%1:%2: %3 { text: %4 } without textFormat: Text.PlainText")
                          .arg(relative)
                          .arg(f.line)
                          .arg(f.type, f.text);
        }
    }
    EXPECT_GT(files, 100) << "the views' sources were found";
    faults.sort();
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " text items:\n" << faults.join(QLatin1Char('\n')).toStdString();
    for (const auto& allowed : kvoQmlMarkupAllowed) {
        EXPECT_TRUE(allowedSeen.contains(allowed))
            << "allowed text no longer found, drop it from the list: " << allowed.first.toStdString() << ": "
            << allowed.second.toStdString();
    }
}

} // namespace
