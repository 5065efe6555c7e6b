.pragma library

// Finds the first item below (or at) item whose objectName is name.
function findByName(item, name) {
    if (!item)
        return null
    if (item.objectName === name)
        return item
    const children = item.children
    if (children) {
        for (let i = 0; i < children.length; ++i) {
            const found = findByName(children[i], name)
            if (found)
                return found
        }
    }
    return null
}
