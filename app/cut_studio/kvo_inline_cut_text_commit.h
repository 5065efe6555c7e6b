#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The commit of a one-line cut field (name, start, end): the text being typed against the
// application's value. Enter, a tap outside the field and the loss of focus commit once; a changed
// text is submitted; after the next frame an unfocused field whose text still differs from the
// value (the edit was refused, or came back in another form) shows the value again. A new value
// never overwrites typing: it is taken only while the field has no focus.
class KvoInlineCutTextCommit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application's value.
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged)
    // The text being edited; the view shows it again whenever textReplaced() is emitted.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY focusedChanged)
    // A commit ran and its check after the next frame is pending.
    Q_PROPERTY(bool committing READ committing NOTIFY committingChanged)
    // The edited item: its window gives the frames, and a press outside it finishes the editing.
    Q_PROPERTY(QQuickItem* field READ field WRITE setField NOTIFY fieldChanged)

public:
    explicit KvoInlineCutTextCommit(QObject* parent = nullptr);
    ~KvoInlineCutTextCommit() override;

    QString value() const { return m_value; }
    void setValue(const QString& value);
    QString text() const { return m_text; }
    bool focused() const { return m_focused; }
    void setFocused(bool focused);
    bool committing() const { return m_committing; }
    QQuickItem* field() const { return m_field; }
    void setField(QQuickItem* field);

    // The user changed the text.
    Q_INVOKABLE void edit(const QString& text);
    Q_INVOKABLE void commit();
    // Commit, then give up the focus: enter, submit and a press outside the field.
    Q_INVOKABLE void finishEditing();

Q_SIGNALS:
    void valueChanged();
    void textChanged();
    void focusedChanged();
    void committingChanged();
    void fieldChanged();
    // A changed text to hand to the application.
    void submitted(const QString& text);
    // The text became the value: the view shows it with the cursor at its end.
    void textReplaced();
    // The view removes the focus from the field.
    void focusReleaseRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void afterFrame();
    void replaceText(const QString& text);
    void watchOutsidePresses(bool watch);

    QString m_value;
    QString m_text;
    bool m_focused = false;
    bool m_committing = false;
    QPointer<QQuickItem> m_field;
    QPointer<QObject> m_watchedWindow;
};
