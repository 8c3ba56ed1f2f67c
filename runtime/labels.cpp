// Where Form1's distance labels stand: worked out here once, in the window's pixels, for GTK's
// drawing and GDI's alike.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "display.hpp"

namespace rt {

namespace {

// Whether segment s passes through r (Liang and Barsky's clipping).
bool crosses(const Segment& s, const Rect& r) {
    double t0 = 0, t1 = 1, dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    for (auto [p, q] :
         {std::pair{-dx, s.x1 - r.left}, {dx, r.right - s.x1}, {-dy, s.y1 - r.top}, {dy, r.bottom - s.y1}}) {
        if (p == 0) {
            if (q < 0) return false;
            continue;
        }
        double t = q / p;
        if (p < 0 && t > t0) t0 = t;
        if (p > 0 && t < t1) t1 = t;
        if (t0 > t1) return false;
    }
    return true;
}

bool covers(const Rect& r, const Dot& d) {
    double x = std::fmax(r.left, std::fmin(d.x, r.right)), y = std::fmax(r.top, std::fmin(d.y, r.bottom));
    return std::hypot(d.x - x, d.y - y) < d.r;
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool same(const Segment& a, const Segment& b) { return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2; }

// How much a label at r would mislead: each dot, other line and other label it covers, and its
// leaving the window, counts one.
int faults(const Rect& r, const Segment& own, const Scene& scene, double gap) {
    Rect kept{r.left - gap, r.top - gap, r.right + gap, r.bottom + gap};  // a gap's room around it
    int n = r.left < scene.area.left || r.top < scene.area.top || r.right > scene.area.right ||
            r.bottom > scene.area.bottom;
    for (const Dot& d : scene.dots) n += covers(kept, d);
    for (const Segment& s : scene.lines) n += !same(s, own) && crosses(s, kept);
    for (const Rect& l : scene.labels) n += overlaps(kept, l);
    return n;
}

double length_of(const Segment& s) { return std::hypot(s.x2 - s.x1, s.y2 - s.y1); }

// The stretch of line, in parts of it from 0 to 1, that no shorter line runs along (lines from one
// point in one direction overlap): the longest such, or the whole line where there is none.
std::pair<double, double> own_stretch(const Segment& line, const Scene& scene) {
    double dx = line.x2 - line.x1, dy = line.y2 - line.y1, length = length_of(line);
    if (length == 0) return {0, 1};
    auto along = [&](double x, double y) { return ((x - line.x1) * dx + (y - line.y1) * dy) / (length * length); };
    auto off = [&](double x, double y) { return std::fabs((x - line.x1) * dy - (y - line.y1) * dx) / length; };
    std::vector<std::pair<double, double>> covered;
    for (const Segment& s : scene.lines)
        if (length_of(s) < length && off(s.x1, s.y1) < 1 && off(s.x2, s.y2) < 1)
            covered.push_back(std::minmax(along(s.x1, s.y1), along(s.x2, s.y2)));
    std::sort(covered.begin(), covered.end());
    std::pair<double, double> best{0, 0};
    double from = 0;
    for (auto [a, b] : covered) {
        if (std::fmin(a, 1) - from > best.second - best.first) best = {from, std::fmin(a, 1)};
        from = std::fmax(from, b);
    }
    if (1 - from > best.second - best.first) best = {from, 1};
    return best.second - best.first > 0 ? best : std::pair<double, double>{0, 1};
}

}  // namespace

// The rule: a label stands just off the middle of its line's own stretch, covering no dot, line or label.
// (Nudged along that stretch, or to the line's other side, only as far as that takes; where no place is
// clear, the first with the fewest such faults.)
Rect place_label(const Segment& line, double width, double height, const Scene& scene, double gap) {
    double dx = line.x2 - line.x1, dy = line.y2 - line.y1, length = std::hypot(dx, dy);
    auto [from, to] = own_stretch(line, scene);
    double ux = length > 0 ? dx / length : 1, uy = length > 0 ? dy / length : 0;
    double nx = -uy, ny = ux;  // across the line: to its right on the screen first, or up where upright
    if (nx < 0 || (nx == 0 && ny > 0)) nx = -nx, ny = -ny;
    double off = std::fabs(nx) * width / 2 + std::fabs(ny) * height / 2 + gap;  // the box's reach across
    Rect best{};
    int fewest = -1;
    for (double along : {0.5, 0.4, 0.6, 0.3, 0.7, 0.2, 0.8}) {
        for (double side : {1.0, -1.0}) {
            double t = from + along * (to - from);
            double cx = line.x1 + t * dx + side * off * nx, cy = line.y1 + t * dy + side * off * ny;
            Rect r{cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2};
            int n = faults(r, line, scene, gap);
            if (fewest < 0 || n < fewest) best = r, fewest = n;
            if (n == 0) return r;
        }
    }
    return best;
}

}  // namespace rt
