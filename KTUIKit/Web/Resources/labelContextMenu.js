document.addEventListener('contextmenu', function (event) {
    event.preventDefault();
    return false;
});
