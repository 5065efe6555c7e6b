pragma Singleton
import QtQuick
import Korvanto

// The form of a text for the language in use: each view holds both forms of its texts and shows
// the one this picks. A binding that calls it follows a change of the language.
QtObject {
    function tr(german, english) { return KvoLocaleController.english ? english : german }
}
