// The watch that fails the view tests and the screen tools on the QML engine's warnings about
// Korvanto's own files, and lets every other message pass.
#include "kvo_qml_warning_watch.h"

#include <QByteArray>
#include <QFile>
#include <QMessageLogger>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <memory>

namespace {

// Each prefix ends in a slash, so it matches a whole folder name: "qrc:/KorvantoExtra/X.qml" does
// not begin with "qrc:/Korvanto/" and stays foreign.
const QStringList kOwnPrefixes{QStringLiteral("qrc:/Korvanto/"), QStringLiteral("file:///src/korvanto/")};

// Writes the QML file into the folder and creates its object in the engine (null on a load error).
std::unique_ptr<QObject> createFrom(QQmlEngine& engine, const QTemporaryDir& folder, const QString& name,
                                    const QByteArray& qml) {
    QFile file(folder.filePath(name));
    // A short write counts as a failure too, since a cut-off file would make the engine report
    // other errors than the ones a test expects. Callers get null and stop at their ASSERT_TRUE.
    if (!file.open(QIODevice::WriteOnly) || file.write(qml) != qml.size()) {
        return nullptr;
    }
    // QFile buffers its writes. Closing flushes them, so the component below reads the complete
    // text.
    file.close();
    QQmlComponent component(&engine, QUrl::fromLocalFile(file.fileName()));
    // create() hands ownership to the caller. The initial bindings run inside this call, so their
    // warnings have been raised by the time the object is returned.
    std::unique_ptr<QObject> object(component.create());
    EXPECT_TRUE(object) << component.errorString().toStdString();
    return object;
}

// What a verdict prints.
struct PrintedVerdict {
    int exitCode;
    QString text;
};
// Captures the output through a temporary stream, because verdict() writes to a FILE*. The watch
// is taken as const, so one watch can be asked several times with different exit codes.
PrintedVerdict verdictOf(const KvoQmlWarningWatch& watch, int exitCode) {
    std::FILE* out = std::tmpfile();
    // ADD_FAILURE marks the test failed but does not leave it, so a value is still needed. The
    // code -1 matches none of the codes expected here (0, 1 and 3).
    if (!out) {
        ADD_FAILURE() << "no temporary file";
        return {-1, {}};
    }
    const int code = watch.verdict(exitCode, out);
    // Moves back to the start of what was just written. C also requires a repositioning or a flush
    // between writing to a stream and reading from it.
    std::rewind(out);
    QByteArray printed;
    char buffer[4096];
    // Reads up to 4096 bytes per turn and appends only the count received. A count of zero, at the
    // end or on an error, stops the loop.
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;) {
        printed.append(buffer, static_cast<qsizetype>(got));
    }
    std::fclose(out);
    return {code, QString::fromUtf8(printed)};
}

// A Qt message handler is a plain function pointer and cannot capture anything, so the recorded
// texts live at namespace scope. A test that uses them must clear them first.
QStringList handedOn;
void recordingHandler(QtMsgType, const QMessageLogContext&, const QString& text) {
    handedOn.append(text);
}

} // namespace

TEST(QmlWarningWatch, OnlyWarningsAboutOwnFilesCount) {
    const KvoQmlWarningWatch watch(kOwnPrefixes);
    struct Case {
        const char* what;
        QtMsgType type;
        const char* source;
        const char* text;
        bool counts;
    };
    const Case cases[] = {
        {"a module file's reference error", QtWarningMsg, "qrc:/Korvanto/settings/account/X.qml",
         "qrc:/Korvanto/settings/account/X.qml:11: ReferenceError: tr is not defined", true},
        {"a binding loop told only in the text", QtWarningMsg, "",
         "qrc:/Korvanto/widgets/KvoButton.qml:56:13: QML Text: Binding loop detected for property \"width\"", true},
        {"a tool's own file", QtCriticalMsg, "file:///src/korvanto/tools/host_screens/HostScreens.qml",
         "file:///src/korvanto/tools/host_screens/HostScreens.qml:7: TypeError: Cannot read property 'x' of null",
         true},
        {"Qt's own controls", QtWarningMsg, "qrc:/qt-project.org/imports/QtQuick/Controls/Basic/Button.qml",
         "qrc:/qt-project.org/imports/QtQuick/Controls/Basic/Button.qml:1: TypeError: x", false},
        {"a file outside the sources", QtWarningMsg, "file:///tmp/other/Main.qml",
         "file:///tmp/other/Main.qml:3: ReferenceError: tr is not defined", false},
        {"a C++ source of the program", QtWarningMsg, "/src/korvanto/app/main/kvo_app_entry.cpp",
         "Korvanto: Server konnte nicht starten", false},
        {"a debug line of an own file", QtDebugMsg, "qrc:/Korvanto/main/Main.qml",
         "qrc:/Korvanto/main/Main.qml:4: shown", false},
        {"an info line of an own file", QtInfoMsg, "qrc:/Korvanto/main/Main.qml",
         "qrc:/Korvanto/main/Main.qml:4: shown", false},
        {"a module of a similar name", QtWarningMsg, "qrc:/KorvantoExtra/X.qml",
         "qrc:/KorvantoExtra/X.qml:1: ReferenceError: y is not defined", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(watch.isOwnFault(c.type, QString::fromUtf8(c.source), QString::fromUtf8(c.text)), c.counts)
            << c.what;
    }
}

// The engine's reference errors, type errors and binding loops in an own file are noted with their
// file and line; the same faults in a file outside are not, and a run without faults keeps its code.
TEST(QmlWarningWatch, NotesTheEnginesWarningsAboutOwnFiles) {
    QTemporaryDir own;
    QTemporaryDir outside;
    ASSERT_TRUE(own.isValid() && outside.isValid());
    // The prefix is built with fromLocalFile, like the component's address in createFrom, so both
    // have the same URL form. path() brings no closing slash, so it is added here.
    KvoQmlWarningWatch watch({QUrl::fromLocalFile(own.path()).toString() + QLatin1Char('/')});
    // Declared after the watch, so the engine is destroyed first and the watch outlives it. The
    // objects created below go before both.
    QQmlEngine engine;
    // Has to come before the first createFrom, because the warnings are raised while the objects
    // are created.
    watch.watchEngine(&engine);

    const QByteArray faulty = "import QtQml\n"
                              "QtObject {\n"
                              "    property string title: tr(\"Anmelden\", \"Sign in\")\n"
                              "    property int a: b + 1\n"
                              "    property int b: a + 1\n"
                              "    property var gone: null\n"
                              "    property int size: gone.width\n"
                              "}\n";
    // The foreign file goes first, while the list is still empty. Anything it added would show up
    // in the next check instead of being mixed with the faults of Mine.qml.
    const std::unique_ptr<QObject> outsider = createFrom(engine, outside, QStringLiteral("Outside.qml"), faulty);
    ASSERT_TRUE(outsider);
    EXPECT_EQ(watch.faults(), QStringList());
    const PrintedVerdict clean = verdictOf(watch, 0);
    EXPECT_EQ(clean.exitCode, 0);
    EXPECT_EQ(clean.text, QString());

    const std::unique_ptr<QObject> mine = createFrom(engine, own, QStringLiteral("Mine.qml"), faulty);
    ASSERT_TRUE(mine);
    const QString joined = watch.faults().join(QLatin1Char('\n'));
    const QString url = QUrl::fromLocalFile(own.filePath(QStringLiteral("Mine.qml"))).toString();
    EXPECT_TRUE(joined.contains(url + QStringLiteral(":3:"))) << joined.toStdString();
    EXPECT_TRUE(joined.contains(QStringLiteral("ReferenceError: tr is not defined"))) << joined.toStdString();
    EXPECT_TRUE(joined.contains(QStringLiteral("Binding loop detected"))) << joined.toStdString();
    EXPECT_TRUE(joined.contains(url + QStringLiteral(":7:"))) << joined.toStdString();
    EXPECT_TRUE(joined.contains(QStringLiteral("TypeError: Cannot read property 'width' of null")))
        << joined.toStdString();
    EXPECT_FALSE(joined.contains(QStringLiteral("Outside.qml"))) << joined.toStdString();
    // The same incoming code 0 that came back unchanged above now becomes 1, because faults have
    // been noted in between.
    const PrintedVerdict failed = verdictOf(watch, 0);
    EXPECT_EQ(failed.exitCode, 1);
    for (const QString& fault : watch.faults()) {
        EXPECT_TRUE(failed.text.contains(QStringLiteral("  ") + fault + QLatin1Char('\n')))
            << "each warning is listed: " << failed.text.toStdString();
    }
    // Only a zero is replaced: 3 comes back as 3 although the watch holds faults, so the cause of
    // the earlier failure is not hidden.
    EXPECT_EQ(verdictOf(watch, 3).exitCode, 3) << "a run that failed already keeps its code";
}

// Watching the log notes warnings from the log (whichever engine or code gave them), hands every
// message on to the handler that was there before, and gives it back when the watch ends.
TEST(QmlWarningWatch, WatchingTheLogHandsEveryMessageOn) {
    // The list outlives a single test run, so leftovers from a repeated run would spoil the counts
    // of 3 and 4 below.
    handedOn.clear();
    // The recorder is installed before the watch, which makes it the earlier handler that the
    // watch must call and later put back.
    const QtMessageHandler before = qInstallMessageHandler(recordingHandler);
    {
        // The inner block ends the watch's life before the message "after" is sent.
        KvoQmlWarningWatch watch(kOwnPrefixes);
        watch.watchLog();
        QMessageLogger("qrc:/Korvanto/main/Main.qml", 12, nullptr).warning("qrc:/Korvanto/main/Main.qml:12: "
                                                                           "ReferenceError: x is not defined");
        QMessageLogger("qrc:/Korvanto/main/Main.qml", 13, nullptr).info("qrc:/Korvanto/main/Main.qml:13: note");
        QMessageLogger("/src/other.cpp", 1, nullptr).warning("Korvanto: nichts");
        // Of the three messages one is noted: the second is only info, and the third is a warning
        // whose source and text name no own file.
        EXPECT_EQ(watch.faults(),
                  QStringList{QStringLiteral("qrc:/Korvanto/main/Main.qml:12: ReferenceError: x is not defined")});
        EXPECT_EQ(handedOn.size(), 3);
    }
    QMessageLogger("qrc:/Korvanto/main/Main.qml", 14, nullptr).warning("after");
    EXPECT_EQ(handedOn.size(), 4) << "the earlier handler is back";
    EXPECT_EQ(handedOn.last(), QStringLiteral("after"));
    // Puts back the handler that was active before the test, so later tests in the same process do
    // not write into handedOn.
    qInstallMessageHandler(before);
}
