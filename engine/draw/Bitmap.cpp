/*
 * Prepares polygon and star shapes for distance queries, and paints in floating-point colour with
 * straight alpha that becomes bytes only in rgba8(). The shape constructors do the costly work
 * once, because distances are asked per pixel. drawMask() clips its box, samples the mask and
 * hands the coverage to blend(), which checks no bounds and so needs coordinates inside the
 * bitmap.
 */
#include "engine/draw/Bitmap.h"

#include <numbers>

namespace engine::draw {

sdf::ConvexPolygon::ConvexPolygon(const std::vector<Point>& points)
{
    // Orientation decides which side of each edge is inside.
    float area = 0;
    // Sums to twice the signed area. With y down, the square (0,0), (1,0), (1,1), (0,1) gives 2,
    // so side is 1 and its top edge gets the normal (0,-1), pointing out.
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        const Point& q = points[(i + 1) % points.size()];
        area += p.x * q.y - q.x * p.y;
    }
    float side = area > 0 ? 1.f : -1.f;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        const Point& q = points[(i + 1) % points.size()];
        float ex = q.x - p.x, ey = q.y - p.y;
        float length = std::sqrt(ex * ex + ey * ey);
        // A repeated point makes an edge without direction; dividing by its zero length would
        // spoil the normal.
        if (length == 0)
            continue;
        edges_.push_back({ p.x, p.y, side * ey / length, -side * ex / length });
    }
}

sdf::Star::Star(float cx, float cy, float outer, float inner, int points)
    : centre_ { cx, cy }
{
    const float pi = std::numbers::pi_v<float>;
    std::vector<Point> corners;
    // Even corners are tips and odd ones lie between them. Starting at pi/2 and subtracting the
    // sine puts the first tip straight up; 5 points give 10 corners, 36 degrees apart.
    for (int i = 0; i < points * 2; ++i) {
        float r = i % 2 ? inner : outer;
        float a = pi / 2 + pi * static_cast<float>(i) / static_cast<float>(points);
        corners.push_back({ cx + std::cos(a) * r, cy - std::sin(a) * r });
    }
    std::size_t n = corners.size();
    std::vector<Point> middle;
    for (std::size_t i = 1; i < n; i += 2)
        middle.push_back(corners[i]);
    parts_.emplace_back(middle);
    // For the first of 5 tips this joins corners 9, 0 and 1 to the centre. Adding n before
    // subtracting 1 keeps the unsigned index from wrapping.
    for (std::size_t i = 0; i < n; i += 2)
        parts_.emplace_back(std::vector<Point> { corners[(i + n - 1) % n], corners[i], corners[(i + 1) % n], centre_ });
    reach_ = outer + 2;
}

float AlphaMask::sample(float x, float y) const
{
    // Moves pixel centres to whole numbers: x = 2.5 gives column 2 with tx = 0, so that column
    // alone counts. floor() sends -0.3 to column -1, which reads as 0, so the mask's border fades
    // out.
    float fx = x - 0.5f, fy = y - 0.5f;
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    float top = at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx;
    float bottom = at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx;
    return top * (1 - ty) + bottom * ty;
}

Bitmap::Bitmap(int width, int height)
    : width_(width)
    , height_(height)
    , pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Rgba { 0, 0, 0, 0 })
{
}

void Bitmap::clip(int& x0, int& y0, int& x1, int& y1) const
{
    // A box wholly outside becomes empty: -9 to -3 turns into 0 to 0, and the painting loops do
    // nothing.
    x0 = std::clamp(x0, 0, width_);
    x1 = std::clamp(x1, 0, width_);
    y0 = std::clamp(y0, 0, height_);
    y1 = std::clamp(y1, 0, height_);
}

void Bitmap::blend(int x, int y, Rgba colour, float cover)
{
    Rgba& dst = pixels_[index(x, y)];
    float sa = colour.a * cover;
    if (sa >= 1) {
        dst = colour;
        return;
    }
    float outA = sa + dst.a * (1 - sa);
    if (outA <= 0) {
        dst = { 0, 0, 0, 0 };
        return;
    }
    // Each colour is weighted by its share of the final alpha, then divided by it because stored
    // colours are not premultiplied. With sa = 0.5 over alpha 0.5, keep is 0.25 and outA 0.75, so
    // the new colour counts for two thirds.
    float keep = dst.a * (1 - sa);
    dst.r = (colour.r * sa + dst.r * keep) / outA;
    dst.g = (colour.g * sa + dst.g * keep) / outA;
    dst.b = (colour.b * sa + dst.b * keep) / outA;
    dst.a = outA;
}

void Bitmap::drawMask(const AlphaMask& mask, float cx, float cy, float degreesClockwise, Rgba colour)
{
    float radians = degreesClockwise * std::numbers::pi_v<float> / 180.f;
    float c = std::cos(radians), s = std::sin(radians);
    float halfW = static_cast<float>(mask.width) / 2, halfH = static_cast<float>(mask.height) / 2;
    // Half the diagonal covers the mask at any angle, with a small margin for the soft edge.
    float reach = std::hypot(halfW, halfH) + 2;
    int x0 = static_cast<int>(std::floor(cx - reach)), x1 = static_cast<int>(std::ceil(cx + reach));
    int y0 = static_cast<int>(std::floor(cy - reach)), y1 = static_cast<int>(std::ceil(cy + reach));
    clip(x0, y0, x1, y1);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // Back from the picture into the mask: undo the turn (y down, so
            // a clockwise turn on screen is a positive angle here).
            float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
            // At 90 degrees, a pixel 1 to the right of the centre reads the mask 1 above its
            // centre, so the mask's top ends up on the right.
            float mx = c * dx + s * dy + halfW;
            float my = -s * dx + c * dy + halfH;
            float cover = mask.sample(mx, my);
            if (cover > 0.002f)
                blend(x, y, colour, cover);
        }
    }
}

std::vector<std::uint8_t> Bitmap::rgba8() const
{
    std::vector<std::uint8_t> out;
    out.reserve(pixels_.size() * 4);
    // Clamping first keeps values beyond 1 from wrapping in the byte; 0.5 rounds to 128.
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    for (const Rgba& p : pixels_) {
        out.push_back(byte(p.r));
        out.push_back(byte(p.g));
        out.push_back(byte(p.b));
        out.push_back(byte(p.a));
    }
    return out;
}

} // namespace engine::draw
