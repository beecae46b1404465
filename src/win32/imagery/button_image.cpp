/*
 * Renders a button bitmap: a rounded tile in kButtonTileArgb with a picture resource drawn on top,
 * faded when opacity is below 1. RenderButtonImage loads the picture. RenderOnTile makes a square
 * 32-bit ARGB canvas of tileSizePx, paints the tile, draws the picture fitted by FitPictureInTile,
 * and copies the canvas out as an HBITMAP that the caller owns. Failing to make the canvas, its
 * graphics or the HBITMAP gives null.
 */
#include "win32/imagery/button_image.h"

#include "core/app/button_tile.h"
#include "win32/imagery/gdiplus_handles.h"
#include "win32/imagery/picture_resource.h"

namespace kestrelia {
namespace {

namespace gdip = Gdiplus::DllExports;

// Drawing steps below report nothing: a tile or picture that GDI+ could not
// draw still leaves a usable button, so only the canvas is required.

void PaintTile(Gdiplus::GpGraphics* graphics, const TileGeometry& tile) {
    Gdiplus::GpSolidFill* rawBrush = nullptr;
    gdip::GdipCreateSolidFill(kButtonTileArgb, &rawBrush);
    const GdipSolidFillPtr brush(rawBrush);
    Gdiplus::GpPath* rawPath = nullptr;
    gdip::GdipCreatePath(Gdiplus::FillModeAlternate, &rawPath);
    const GdipPathPtr path(rawPath);
    // If either object could not be made, the tile is left unpainted and the canvas stays
    // transparent there.
    if (!brush || !path) {
        return;
    }
    // Clockwise from the top-left corner, each arc in its corner's square.
    const int corner = 2 * tile.cornerRadiusPx;
    const int farSide = tile.sizePx - corner;
    gdip::GdipAddPathArcI(path.get(), 0, 0, corner, corner, 180, 90);
    gdip::GdipAddPathArcI(path.get(), farSide, 0, corner, corner, 270, 90);
    gdip::GdipAddPathArcI(path.get(), farSide, farSide, corner, corner, 0, 90);
    gdip::GdipAddPathArcI(path.get(), 0, farSide, corner, corner, 90, 90);
    gdip::GdipClosePathFigure(path.get());
    gdip::GdipFillPath(graphics, brush.get(), path.get());
}

// Scales only the alpha channel, so that the tile shows through the picture.
void DrawFadedPicture(Gdiplus::GpGraphics* graphics, Gdiplus::GpBitmap* picture,
                      const PictureRect& place, int width, int height, float opacity) {
    Gdiplus::ColorMatrix fade = {};
    for (int i = 0; i < 5; ++i) {
        // Starts from the 5x5 identity and changes only alpha-to-alpha, so opacity 0.5 halves each
        // pixel's alpha and leaves its colour alone.
        fade.m[i][i] = 1.0f;
    }
    fade.m[3][3] = opacity;
    Gdiplus::GpImageAttributes* rawAttributes = nullptr;
    gdip::GdipCreateImageAttributes(&rawAttributes);
    const GdipImageAttributesPtr attributes(rawAttributes);
    gdip::GdipSetImageAttributesColorMatrix(attributes.get(), Gdiplus::ColorAdjustTypeDefault, TRUE,
                                            &fade, nullptr, Gdiplus::ColorMatrixFlagsDefault);
    // The source is the whole picture and the destination is place, so the picture is scaled into
    // the fitted rectangle.
    gdip::GdipDrawImageRectRectI(graphics, picture, place.x, place.y, place.width, place.height, 0,
                                 0, width, height, Gdiplus::UnitPixel, attributes.get(), nullptr,
                                 nullptr);
}

void DrawPicture(Gdiplus::GpGraphics* graphics, Gdiplus::GpBitmap* picture, float opacity,
                 int tileSizePx) {
    UINT width = 0;
    UINT height = 0;
    gdip::GdipGetImageWidth(picture, &width);
    gdip::GdipGetImageHeight(picture, &height);
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    const PictureRect place = FitPictureInTile(w, h, tileSizePx);
    // An opacity of 1 or more skips the colour matrix and draws the picture directly.
    if (opacity < 1.0f) {
        DrawFadedPicture(graphics, picture, place, w, h, opacity);
    } else {
        gdip::GdipDrawImageRectI(graphics, picture, place.x, place.y, place.width, place.height);
    }
}

HBITMAP RenderOnTile(Gdiplus::GpBitmap* picture, float opacity, int tileSizePx) {
    Gdiplus::GpBitmap* rawCanvas = nullptr;
    // A stride of 0 with no pixel buffer lets GDI+ allocate and own the pixels.
    const Gdiplus::GpStatus created = gdip::GdipCreateBitmapFromScan0(
        tileSizePx, tileSizePx, 0, PixelFormat32bppARGB, nullptr, &rawCanvas);
    const GdipBitmapPtr canvas(rawCanvas);
    if (created != Gdiplus::Ok || !canvas) {
        return nullptr;
    }
    {
        Gdiplus::GpGraphics* rawGraphics = nullptr;
        const Gdiplus::GpStatus opened =
            gdip::GdipGetImageGraphicsContext(canvas.get(), &rawGraphics);
        const GdipGraphicsPtr graphics(rawGraphics);
        if (opened != Gdiplus::Ok || !graphics) {
            return nullptr;
        }
        gdip::GdipSetSmoothingMode(graphics.get(), Gdiplus::SmoothingModeHighQuality);
        gdip::GdipSetInterpolationMode(graphics.get(),
                                       Gdiplus::InterpolationModeHighQualityBicubic);
        PaintTile(graphics.get(), ButtonTileGeometry(tileSizePx));
        DrawPicture(graphics.get(), picture, opacity, tileSizePx);
    }  // the canvas is let go by its graphics before it is copied out
    HBITMAP bitmap = nullptr;
    // Background 0: transparent where the tile's corners are cut away.
    if (gdip::GdipCreateHBITMAPFromBitmap(canvas.get(), &bitmap, 0) != Gdiplus::Ok) {
        // A failed call may still have produced a bitmap; it is deleted here so that no handle
        // leaks.
        if (bitmap != nullptr) {
            DeleteObject(bitmap);
        }
        return nullptr;
    }
    return bitmap;
}

}  // namespace

HBITMAP RenderButtonImage(HINSTANCE instance, WORD resourceId, float opacity, int tileSizePx) {
    // A zero or negative size could give no canvas at all, so it is refused before the picture is
    // loaded.
    if (tileSizePx <= 0) {
        return nullptr;
    }
    // The loaded picture is released when this function returns; the result is drawn from it, not
    // built on it.
    const GdipBitmapPtr picture = LoadPictureResource(instance, resourceId);
    if (!picture) {
        return nullptr;
    }
    return RenderOnTile(picture.get(), opacity, tileSizePx);
}

}  // namespace kestrelia
