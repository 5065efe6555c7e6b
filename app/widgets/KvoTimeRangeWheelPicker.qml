import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import Korvanto

// The cut-time range wheel picker: start and end as minute and second wheels. show() opens it;
// finished(result) reports { startText, endText } on "Übernehmen", or null when it is cancelled
// or dismissed. Turning a wheel changes only the picker's own values. German only.
Popup {
    id: picker
    objectName: "timeRangeWheelPicker"
    signal finished(var result)

    property string cutName: ""
    property var setup: ({ maxSeconds: 3599, highestMinute: 59, startMinute: 0, startSecond: 0,
                           endMinute: 0, endSecond: 0 })
    property bool _answered: false

    readonly property real screenWidth: parent ? parent.width : 0
    readonly property real screenHeight: parent ? parent.height : 0
    readonly property bool asDialog: KvoTimeFunctions.timeRangePickerUsesDialog(screenWidth, screenHeight)
    readonly property real wheelHeight: asDialog ? 72 : 128
    readonly property real entrySize: asDialog ? 17 : 20
    readonly property real buttonHeight: asDialog ? 42 : 48

    // trackDurationMs: the track length in milliseconds, or null when not known.
    function show(name, startText, endText, trackDurationMs) {
        const w = parent ? parent.Window.window : null
        if (w && w.activeFocusItem)
            w.activeFocusItem.focus = false
        cutName = String(name).trim()
        setup = KvoTimeFunctions.timeRangePickerSetup(startText, endText,
                                                      trackDurationMs === undefined ? null : trackDurationMs)
        startMinute.currentIndex = setup.startMinute
        startSecond.currentIndex = setup.startSecond
        endMinute.currentIndex = setup.endMinute
        endSecond.currentIndex = setup.endSecond
        // Show the values at once instead of scrolling to them.
        for (const wheel of [startMinute, startSecond, endMinute, endSecond])
            wheel.positionViewAtIndex(wheel.currentIndex, Tumbler.Center)
        _answered = false
        open()
    }
    function apply() {
        const result = KvoTimeFunctions.timeRangePickerApply(setup.maxSeconds, startMinute.currentIndex,
                                                             startSecond.currentIndex, endMinute.currentIndex,
                                                             endSecond.currentIndex)
        _answer(result)
    }
    function cancel() { _answer(null) }
    function _answer(result) {
        if (_answered)
            return
        _answered = true
        close()
        finished(result)
    }
    onClosed: _answer(null)

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: asDialog ? Math.min(680, screenWidth - 32) : screenWidth
    height: Math.min(body.implicitHeight + 2 * body.spacing + 24,
                     Math.max(KvoTimeFunctions.timeRangePickerMaxHeight(screenHeight), 260))
    x: (screenWidth - width) / 2
    y: asDialog ? (screenHeight - height) / 2 : screenHeight - height

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.6) }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160 }
    }

    background: Item {
        KvoSoftShadow {
            anchors.fill: parent
            radius: 24
            strength: 0.8
            blur: 30
            offsetY: picker.asDialog ? 14 : -6
        }
        Rectangle {
            anchors.fill: parent
            radius: 24
            color: "#121724"
            border.color: Qt.rgba(1, 1, 1, 0.09)
            // A sheet has square bottom corners.
            Rectangle {
                visible: !picker.asDialog
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 24
                color: parent.color
            }
        }
    }

    contentItem: Flickable {
        clip: true
        contentHeight: body.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            x: 20
            y: 12
            width: parent.width - 40
            spacing: picker.asDialog ? 10 : 16

            // The grab handle of the sheet; a swipe down closes it.
            Rectangle {
                visible: !picker.asDialog
                anchors.horizontalCenter: parent.horizontalCenter
                width: 44
                height: 5
                radius: 2.5
                color: Qt.rgba(1, 1, 1, 0.18)
                DragHandler {
                    target: null
                    xAxis.enabled: false
                    onActiveTranslationChanged: if (activeTranslation.y > 60) picker.cancel()
                }
            }
            Item {
                width: parent.width
                height: Math.max(title.implicitHeight, closeButton.height)
                Text {
                    id: title
                    objectName: "timeRangeTitle"
                    anchors.left: parent.left
                    anchors.right: closeButton.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.StyledText
                    text: "Cut-Zeiten wählen für: <font color=\"#2DBF6C\">" + picker.escapeMarkup(picker.cutName) + "</font>"
                    color: KvoTheme.textOnSurface
                    font.family: KvoTheme.fontFamily
                    font.pixelSize: 17
                    font.weight: Font.Black
                    wrapMode: Text.WordWrap
                    maximumLineCount: picker.asDialog ? 2 : 4
                    elide: Text.ElideRight
                }
                HeaderIconButton {
                    id: closeButton
                    objectName: "timeRangeClose"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "close"
                    pressedCallback: function() { picker.cancel() }
                }
            }
            Grid {
                id: rows
                width: parent.width
                columns: picker.asDialog ? 2 : 1
                columnSpacing: 20
                rowSpacing: 14
                readonly property real rowWidth: picker.asDialog ? (width - columnSpacing) / 2 : width

                KvoTimeRow {
                    width: rows.rowWidth
                    label: "Start"
                    minuteWheel: startMinute
                    secondWheel: startSecond
                    KvoTimeWheel {
                        id: startMinute
                        objectName: "startMinuteWheel"
                        model: picker.setup.highestMinute + 1
                        height: picker.wheelHeight
                        entrySize: picker.entrySize
                    }
                    KvoTimeWheel {
                        id: startSecond
                        objectName: "startSecondWheel"
                        model: 60
                        height: picker.wheelHeight
                        entrySize: picker.entrySize
                    }
                }
                KvoTimeRow {
                    width: rows.rowWidth
                    label: "Ende"
                    minuteWheel: endMinute
                    secondWheel: endSecond
                    KvoTimeWheel {
                        id: endMinute
                        objectName: "endMinuteWheel"
                        model: picker.setup.highestMinute + 1
                        height: picker.wheelHeight
                        entrySize: picker.entrySize
                    }
                    KvoTimeWheel {
                        id: endSecond
                        objectName: "endSecondWheel"
                        model: 60
                        height: picker.wheelHeight
                        entrySize: picker.entrySize
                    }
                }
            }
            Row {
                width: parent.width
                spacing: 12
                KvoDialogButton {
                    objectName: "timeRangeCancel"
                    width: (parent.width - 12) / 2
                    height: picker.buttonHeight
                    label: "Abbrechen"
                    callback: function() { picker.cancel() }
                }
                KvoDialogButton {
                    objectName: "timeRangeApply"
                    width: (parent.width - 12) / 2
                    height: picker.buttonHeight
                    label: "Übernehmen"
                    primary: true
                    callback: function() { picker.apply() }
                }
            }
        }
    }

    function escapeMarkup(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }
}
