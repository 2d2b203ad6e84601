/*
 * Answers from the model first and consults the Qt space for RGB alone, so rgb has no effect on
 * equality or output elsewhere.
 */
#include "KTColorSpace.h"

int KTColorSpace::componentCount() const
{
    switch (model) {
    case Model::Monochrome:
        return 1;
    case Model::CMYK:
        return 4;
    case Model::RGB:
        break;
    }
    return 3;
}

bool KTColorSpace::supportsOutput() const
{
    return model != Model::RGB || rgb.isValid();
}

bool KTColorSpace::operator==(const KTColorSpace &other) const
{
    return model == other.model && (model != Model::RGB || rgb == other.rgb);
}
