requestAnimationFrame(function () {
    requestAnimationFrame(function () {
        document.documentElement.style.opacity = '1';
    });
});
