var maxFontSize = 22.0;
var minFontSize = 9.0;

// The largest font size, in half points, at which the element's content fits its box.
function adjustFontSize(textElement, startSize) {
    if (!textElement)
        textElement = document.getElementById('labelText');
    if (!textElement)
        return;

    const measuring = textElement.cloneNode(true);
    measuring.removeAttribute('id');
    measuring.style.visibility = 'hidden';
    measuring.style.position = 'absolute';
    measuring.style.height = 'auto';
    measuring.style.width = window.getComputedStyle(textElement).width;
    textElement.parentNode.insertBefore(measuring, textElement.nextSibling);

    const precision = 0.25;
    let low = minFontSize;
    let high = startSize;
    let best = low;
    const targetHeight = textElement.clientHeight;
    const targetWidth = textElement.clientWidth;
    while (high - low > precision) {
        const mid = (low + high) / 2;
        measuring.style.fontSize = mid + 'px';
        keepOutOfExcludedBand(measuring);
        if (measuring.scrollHeight <= targetHeight && measuring.scrollWidth <= targetWidth) {
            best = mid;
            low = mid;
        } else {
            high = mid;
        }
    }
    measuring.remove();

    // A size between two halves wraps unpredictably.
    best = Math.floor(best * 2) / 2;
    textElement.style.fontSize = best + 'px';
    keepOutOfExcludedBand(textElement);
}

function installFontResizeHandlers() {
    const refit = function () { adjustFontSize(null, maxFontSize); };
    window.addEventListener('load', refit);
    window.addEventListener('resize', refit);
}

installFontResizeHandlers();
