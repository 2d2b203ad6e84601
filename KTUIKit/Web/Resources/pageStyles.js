var internalDarkModeStylesNodeID = 'internalDarkModeStyles';
var internalLightModeStylesNodeID = 'internalLightModeStyles';

// Inserted first in the head, so that any rule of the page with the same specificity wins over it.
function internalAddStyles(str, nodeID) {
    const node = document.createElement('style');
    node.id = nodeID;
    node.textContent = str;
    const head = document.head || document.documentElement;
    head.insertBefore(node, head.firstChild);
}

function internalRemoveStyles(nodeID) {
    const node = document.getElementById(nodeID);
    if (node)
        node.remove();
}

function internalSwitchToDarkMode() {
    if (enableInternalDarkModeStyles) {
        internalRemoveStyles(internalLightModeStylesNodeID);
        if (!document.getElementById(internalDarkModeStylesNodeID))
            internalAddStyles('body { color: #d2d2d2; background-color: #2d2d2d; } body a:link { color: #4490e2; font-weight: 450; }',
                internalDarkModeStylesNodeID);
    }
}

function internalSwitchToLightMode() {
    if (enableInternalDarkModeStyles) {
        internalRemoveStyles(internalDarkModeStylesNodeID);
        if (!document.getElementById(internalLightModeStylesNodeID))
            internalAddStyles('body a:link { color: #346dd9; font-weight: 450; }', internalLightModeStylesNodeID);
    }
}
