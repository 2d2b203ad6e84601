// Gives the shared precompiled-header target something to compile.
