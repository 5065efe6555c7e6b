#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>

class QQmlEngine;
class QQmlError;

// Notes the warnings that the QML engine gives about Korvanto's own QML files while views are
// loaded and shown (a ReferenceError or TypeError in a binding or handler, a binding loop, a value
// a property cannot take), so that a view test run or a screen tool fails on them instead of only
// printing them between other output. Whose file a warning is about comes from its URL: the
// module's files are "qrc:/Korvanto/...", the tools' and tests' own QML lie in the source folder.
class KvoQmlWarningWatch final : public QObject {
    Q_OBJECT

public:
    // Own files are those whose URL begins with one of the prefixes.
    explicit KvoQmlWarningWatch(QStringList ownUrlPrefixes = korvantoUrlPrefixes(), QObject* parent = nullptr);
    ~KvoQmlWarningWatch() override;

    // The module's qrc prefix and the source folder's file URL.
    static QStringList korvantoUrlPrefixes();

    // Notes the warnings this engine gives about own files (the engine still prints them).
    void watchEngine(QQmlEngine* engine);
    // Notes every warning of the process's log about own files, from any engine and thread, until
    // this watch ends; the log's previous handler still gets every message.
    void watchLog();

    // Whether a warning at this level from this source is about an own file: the source is the
    // URL of the log entry, or else the text's leading URL.
    bool isOwnFault(QtMsgType type, const QString& source, const QString& text) const;
    // The warnings noted so far, each as it was printed (its file, line and column first).
    QStringList faults() const;

    // The run's exit code: exitCode when nothing was noted; else 1 after listing the warnings.
    int verdict(int exitCode, std::FILE* out = stderr) const;

private:
    void note(QtMsgType type, const QString& source, const QString& text);
    void noteEngineWarnings(const QList<QQmlError>& warnings);
    static void logHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);

    const QStringList m_prefixes;
    mutable QMutex m_mutex;
    QStringList m_faults;
    bool m_watchingLog = false;
    QtMessageHandler m_previousHandler = nullptr;
};
