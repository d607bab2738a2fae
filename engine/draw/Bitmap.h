#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace engine::draw {

// Straight (not premultiplied) colour, channels 0..1.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;

    static constexpr Rgba bytes(int r, int g, int b, int a = 255)
    {
        return { static_cast<float>(r) / 255.f, static_cast<float>(g) / 255.f, static_cast<float>(b) / 255.f,
            static_cast<float>(a) / 255.f };
    }
    Rgba scaled(float k) const { return { r * k, g * k, b * k, a }; }
    Rgba withAlpha(float alpha) const { return { r, g, b, alpha }; }
};

// Coverage of a pixel by a shape, from the signed distance (in pixels) of
// the pixel centre to the shape's edge: negative inside. One pixel of soft
// edge is what keeps the pictures smooth without supersampling.
inline float coverage(float signedDistance)
{
    return std::clamp(0.5f - signedDistance, 0.f, 1.f);
}

// Signed distance functions in pixel coordinates (y down), for painting.
namespace sdf {

inline float circle(float x, float y, float cx, float cy, float r)
{
    float dx = x - cx, dy = y - cy;
    return std::sqrt(dx * dx + dy * dy) - r;
}

inline float roundedBox(float x, float y, float cx, float cy, float halfW, float halfH, float radius)
{
    float qx = std::abs(x - cx) - halfW + radius;
    float qy = std::abs(y - cy) - halfH + radius;
    float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
    float outside = std::sqrt(ox * ox + oy * oy);
    return outside + std::min(std::max(qx, qy), 0.f) - radius;
}

// A thick line from (ax, ay) to (bx, by) with round ends.
inline float capsule(float x, float y, float ax, float ay, float bx, float by, float r)
{
    float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    float h = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.f, 1.f);
    float ex = px - dx * h, ey = py - dy * h;
    return std::sqrt(ex * ex + ey * ey) - r;
}

struct Point {
    float x, y;
};

// A convex polygon given clockwise or counter-clockwise; exact inside, and
// close enough outside for a one-pixel soft edge. Edges are prepared once,
// as the distance is asked for every pixel.
class ConvexPolygon {
public:
    explicit ConvexPolygon(const std::vector<Point>& points);
    float operator()(float x, float y) const
    {
        float distance = -1e9f;
        for (const Edge& e : edges_)
            distance = std::max(distance, (x - e.x) * e.nx + (y - e.y) * e.ny);
        return distance;
    }

private:
    struct Edge {
        float x, y, nx, ny; // a point and the outward unit normal
    };
    std::vector<Edge> edges_;
};

// A star of `points` tips. It is not convex: the union of its inner polygon
// and its tips, each a convex quadrilateral through the centre.
class Star {
public:
    Star(float cx, float cy, float outer, float inner, int points);
    float operator()(float x, float y) const
    {
        float distance = 1e9f;
        for (const auto& part : parts_)
            distance = std::min(distance, part(x, y));
        return distance;
    }
    // The box to paint it in.
    int x0() const { return static_cast<int>(centre_.x - reach_); }
    int y0() const { return static_cast<int>(centre_.y - reach_); }
    int x1() const { return static_cast<int>(centre_.x + reach_) + 1; }
    int y1() const { return static_cast<int>(centre_.y + reach_) + 1; }

private:
    Point centre_;
    float reach_ = 0;
    std::vector<ConvexPolygon> parts_;
};

} // namespace sdf

// Alpha-only picture (rendered text), rows from the top.
struct AlphaMask {
    int width = 0;
    int height = 0;
    std::vector<float> alpha;

    float at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    float sample(float x, float y) const; // bilinear, pixel centres at +0.5
};

// A picture being painted by our own code, rows from the top: the drawing
// primitives every painter uses (signed distance shapes with a soft edge,
// shading, text masks).
class Bitmap {
public:
    Bitmap(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    Rgba& at(int x, int y) { return pixels_[index(x, y)]; }
    const Rgba& at(int x, int y) const { return pixels_[index(x, y)]; }

    // Paints colour over the pixel with the given coverage (source over).
    void blend(int x, int y, Rgba colour, float cover);

    // Paints a shape given by its signed distance function over the box
    // [x0, x1) x [y0, y1) (clipped to the bitmap).
    template <class Sdf>
    void fill(Sdf&& distance, Rgba colour, int x0, int y0, int x1, int y1)
    {
        clip(x0, y0, x1, y1);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                float cover = coverage(distance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f));
                if (cover > 0)
                    blend(x, y, colour, cover);
            }
        }
    }
    template <class Sdf>
    void fill(Sdf&& distance, Rgba colour)
    {
        fill(distance, colour, 0, 0, width_, height_);
    }
    // A shape with an outline of the given width inside its edge.
    template <class Sdf>
    void fillOutlined(Sdf&& distance, Rgba inside, Rgba outline, float outlineWidth)
    {
        fill(distance, outline);
        fill([&](float x, float y) { return distance(x, y) + outlineWidth; }, inside);
    }
    // Paints with a colour that varies per pixel: shader(x, y) gives the colour.
    template <class Sdf, class Shader>
    void shade(Sdf&& distance, Shader&& shader)
    {
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
                float cover = coverage(distance(fx, fy));
                if (cover > 0)
                    blend(x, y, shader(fx, fy), cover);
            }
        }
    }

    // Paints a mask (text) in one colour, its centre at (cx, cy), turned
    // clockwise on screen by the given degrees.
    void drawMask(const AlphaMask& mask, float cx, float cy, float degreesClockwise, Rgba colour);

    // 8-bit RGBA rows from the top.
    std::vector<std::uint8_t> rgba8() const;

private:
    std::size_t index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }
    void clip(int& x0, int& y0, int& x1, int& y1) const;

    int width_;
    int height_;
    std::vector<Rgba> pixels_;
};

} // namespace engine::draw
