import QtQuick
import QtQuick.Controls.Basic
import Korvanto

// The account's state in one control; a tap opens the account page, and its closing reloads the
// pill. As a card (the control center's settings) or as a pill (the status row), which may collapse
// to its icon only while signed in and online. German in both languages.
Item {
    id: pill
    objectName: "accountStatusPill"
    property bool card: false
    property bool compact: false
    property bool collapsible: false
    property KvoAccountService accountService: null
    // Opens the account page; called with a function to run once the page has closed.
    property var openAccountCallback: null
    property KvoUiClock uiClock: null
    readonly property KvoAccountStatusPillState look: pillState
    readonly property color tone: look.color
    readonly property string shownLabel: card || !compact ? look.label : look.compactLabel
    implicitWidth: card ? 360 : pillForm.width
    implicitHeight: card ? 64 : 34

    function openAccount() {
        if (typeof openAccountCallback === "function")
            openAccountCallback(function() { if (pillState) pillState.accountPageClosed() })
    }

    KvoAccountStatusPillState {
        id: pillState
        service: pill.accountService
    }

    Rectangle {
        objectName: "account-card"
        visible: pill.card
        anchors.fill: parent
        radius: 8
        color: Qt.rgba(pill.tone.r, pill.tone.g, pill.tone.b, 0.10)
        border.color: Qt.rgba(pill.tone.r, pill.tone.g, pill.tone.b, 0.38)
        Rectangle {
            id: iconBox
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            radius: 8
            color: Qt.rgba(pill.tone.r, pill.tone.g, pill.tone.b, 0.16)
            KvoIcon { anchors.centerIn: parent; width: 22; height: 22; name: pill.look.icon; color: pill.tone }
        }
        Column {
            anchors.left: iconBox.right
            anchors.leftMargin: 12
            anchors.right: actionText.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                textFormat: Text.PlainText
                text: "Account"
                color: KvoTheme.grey
                font.family: KvoTheme.fontFamily
                font.pixelSize: 12
            }
            Text {
                objectName: "account-label"
                width: parent.width
                textFormat: Text.PlainText
                text: pill.look.label
                elide: Text.ElideRight
                maximumLineCount: 1
                color: KvoTheme.textOnSurface
                font.family: KvoTheme.fontFamily
                font.pixelSize: 15
                font.bold: true
            }
        }
        Text {
            id: actionText
            anchors.right: chevron.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: pill.look.action
            color: pill.tone
            font.family: KvoTheme.fontFamily
            font.pixelSize: 13
            font.bold: true
        }
        KvoIcon {
            id: chevron
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            rotation: -90
            name: "chevronDown"
            color: pill.tone
        }
        MouseArea {
            id: cardArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: pill.openAccount()
            KvoToolTip {
                visible: cardArea.containsMouse
                delay: 400
                text: pill.look.tooltip
            }
        }
    }
    KvoCollapsibleStatusPill {
        id: pillForm
        visible: !pill.card
        anchors.verticalCenter: parent.verticalCenter
        label: pill.shownLabel
        tooltip: pill.look.tooltip
        labelColor: pill.tone
        backgroundColor: Qt.rgba(pill.tone.r, pill.tone.g, pill.tone.b, 0.12)
        borderColor: Qt.rgba(pill.tone.r, pill.tone.g, pill.tone.b, 0.38)
        horizontalPadding: 12
        verticalPadding: 9
        collapsible: pill.collapsible && pill.look.collapsible
        clock: pill.uiClock
        maximumWidth: pill.compact ? 150 : 280
        tapCallback: function() { pill.openAccount() }
        leading: Component {
            KvoIcon { width: 16; height: 16; name: pill.look.icon; color: pill.tone }
        }
    }
}
