#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QColorSpace>

/**
 * A colour space of the kit's images and drawing contexts: its model (RGB, monochrome or CMYK) and, for RGB,
 * the Qt colour space (primaries and transfer function). Qt's own QColorSpace describes RGB spaces only, so
 * monochrome and CMYK spaces are represented by their model alone.
 */
struct KTUIKIT_EXPORT KTColorSpace
{
    enum class Model { RGB, Monochrome, CMYK };

    Model model = Model::RGB;
    /** The RGB space; meaningful for the RGB model only. */
    QColorSpace rgb = QColorSpace(QColorSpace::SRgb);

    static KTColorSpace sRGB() { return {}; }
    static KTColorSpace deviceGray() { return {Model::Monochrome, QColorSpace()}; }
    static KTColorSpace deviceCMYK() { return {Model::CMYK, QColorSpace()}; }

    /** Colour components per pixel, without alpha: 3, 1 or 4. */
    int componentCount() const;
    /** Whether a drawing context can draw in this space: monochrome and CMYK always, RGB with a valid Qt space. */
    bool supportsOutput() const;

    bool operator==(const KTColorSpace &other) const;
};
