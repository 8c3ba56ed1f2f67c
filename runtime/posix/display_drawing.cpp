// Form1's drawing with cairo, in the desktop's logical pixels.
#include "display_drawing.hpp"

#include <string>
#include <utility>
#include <vector>

namespace display {

namespace {

// The window's drawing, in the desktop's logical pixels (the toolkit draws them at its scale):
// within a margin, below the line of the note; points and lines in colours that stand apart; the
// labels last, placed where the rest of the drawing leaves them room.
struct Drawing {
    GtkWidget* window;
    cairo_t* cr;
    rt::DrawingScale scale;
    rt::Scene scene;
    std::vector<std::pair<rt::Segment, std::string>> labels;
};

void set_colour(cairo_t* cr, int rgb) {
    cairo_set_source_rgb(cr, (rgb >> 16 & 255) / 255.0, (rgb >> 8 & 255) / 255.0, (rgb & 255) / 255.0);
}

void draw_scale(void* w, double left, double top, double right, double bottom) {
    auto& d = *static_cast<Drawing*>(w);
    d.scale.left = left, d.scale.top = top, d.scale.right = right, d.scale.bottom = bottom;
}

void draw_line(void* w, double x1, double y1, double x2, double y2) {
    auto& d = *static_cast<Drawing*>(w);
    set_colour(d.cr, rt::DrawingStyle::line_colour);
    cairo_set_line_width(d.cr, rt::DrawingStyle::line_width);
    rt::Segment s{d.scale.x(x1), d.scale.y(y1), d.scale.x(x2), d.scale.y(y2)};
    cairo_move_to(d.cr, s.x1, s.y1);
    cairo_line_to(d.cr, s.x2, s.y2);
    cairo_stroke(d.cr);
    d.scene.lines.push_back(s);
}

void draw_dot(void* w, double x, double y, int apart) {
    auto& d = *static_cast<Drawing*>(w);
    set_colour(d.cr, rt::DrawingStyle::dot_colour(apart));
    cairo_arc(d.cr, d.scale.x(x), d.scale.y(y), rt::DrawingStyle::dot_radius(apart), 0, 2 * G_PI);
    cairo_fill(d.cr);
    d.scene.dots.push_back({d.scale.x(x), d.scale.y(y), rt::DrawingStyle::dot_radius(apart)});
}

// Text at x, y, made smaller where it would pass the window's right edge (large text, a long
// translation), so that all of it shows.
void show_text(Drawing& d, double x, double y, const char* text) {
    Utf8 shown(text);
    PangoLayout* layout = gtk_widget_create_pango_layout(d.window, shown.text);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    double room = gtk_widget_get_allocated_width(d.window) - x - rt::DrawingStyle::text_room_right;
    cairo_save(d.cr);
    set_colour(d.cr, rt::DrawingStyle::text_colour);
    cairo_translate(d.cr, x, y);
    if (width > room && room > 0) cairo_scale(d.cr, room / width, room / width);
    cairo_move_to(d.cr, 0, 0);
    pango_cairo_show_layout(d.cr, layout);
    cairo_restore(d.cr);
    g_object_unref(layout);
}

void draw_label(void* w, double x1, double y1, double x2, double y2, const char* text) {
    auto& d = *static_cast<Drawing*>(w);
    d.labels.push_back({{d.scale.x(x1), d.scale.y(y1), d.scale.x(x2), d.scale.y(y2)}, text});
}

// The labels, once all else is drawn, each where place_label finds it room.
void draw_labels(Drawing& d) {
    for (const auto& [line, text] : d.labels) {
        Utf8 shown(text.c_str());
        PangoLayout* layout = gtk_widget_create_pango_layout(d.window, shown.text);
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        rt::Rect r = rt::place_label(line, width, height, d.scene, rt::DrawingStyle::label_gap);
        d.scene.labels.push_back(r);
        set_colour(d.cr, rt::DrawingStyle::text_colour);
        cairo_move_to(d.cr, r.left, r.top);
        pango_cairo_show_layout(d.cr, layout);
        g_object_unref(layout);
    }
}

void draw_note(void* w, const char* text) {
    show_text(*static_cast<Drawing*>(w), rt::DrawingStyle::note_left, rt::DrawingStyle::note_top, text);
}

}  // namespace

gboolean draw_form(GtkWidget* window, cairo_t* cr, gpointer painter) {
    double width = gtk_widget_get_allocated_width(window), height = gtk_widget_get_allocated_height(window);
    Drawing d{window, cr, {}, {}, {}};
    d.scale.fill(width, height, 1);
    d.scene.area = {0, rt::drawing_margin, width, height};  // below the note
    rt::DrawingOps ops{&d, draw_scale, draw_line, draw_dot, draw_label, draw_note};
    auto* p = static_cast<const Painter*>(painter);
    p->paint(p->form, &ops);
    try {
        draw_labels(d);
    } catch (...) {  // no memory for a label: the drawing is left as far as it got
    }
    return FALSE;
}

}  // namespace display
