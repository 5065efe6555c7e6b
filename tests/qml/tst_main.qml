import QtQuick
import QtTest
import Korvanto

TestCase {
    name: "RootView"
    when: windowShown
    width: 1280
    height: 720

    Component {
        id: rootView
        Main {}
    }

    function findByName(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findByName(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    function test_showsProductName() {
        const view = createTemporaryObject(rootView, this, { width: 1280, height: 720 })
        verify(view !== null, rootView.errorString())
        const title = findByName(view, "kvoProductName")
        verify(title !== null)
        compare(title.text, "Korvanto")
        verify(title.width > 0)
        // Centred on the page.
        const centre = title.mapToItem(view, title.width / 2, 0)
        fuzzyCompare(centre.x, view.width / 2, 1)
    }
}
