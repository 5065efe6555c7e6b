#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

// Whether an eight-count control shows its expanded form or the collapsed summary. It starts
// expanded with fewer than two anchors, expands again when the anchors are all cleared, collapses
// only on "Fertig" (with at least two anchors; a second mark does not collapse it) and expands on
// a tap on the summary. The summary shows only while collapsed with at least two anchors.
class KvoEightCountExpansion : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int anchorCount READ anchorCount WRITE setAnchorCount NOTIFY anchorCountChanged)
    Q_PROPERTY(bool expanded READ expanded NOTIFY expandedChanged)
    Q_PROPERTY(bool summaryShown READ summaryShown NOTIFY expandedChanged)

public:
    explicit KvoEightCountExpansion(QObject* parent = nullptr);

    int anchorCount() const { return m_anchorCount; }
    void setAnchorCount(int count);
    bool expanded() const { return m_expanded; }
    bool summaryShown() const { return !m_expanded && m_anchorCount >= 2; }

    // The state as the control is created with its first anchors (QML calls it on completion).
    void start(int anchorCount);
    // "Fertig".
    Q_INVOKABLE void collapse();
    // A tap on the summary.
    Q_INVOKABLE void expand();

    void classBegin() override {}
    void componentComplete() override { start(m_anchorCount); }

Q_SIGNALS:
    void anchorCountChanged();
    void expandedChanged();

private:
    void setExpanded(bool expanded);

    int m_anchorCount = 0;
    bool m_expanded = true;
    bool m_started = false;
};
