// Form1's drawing with cairo, for the display module: the form's Paint, given the drawing
// operations, and the labels placed among what it drew.
#pragma once

#include <glib.h>
#include <gtk/gtk.h>

#include "display.hpp"

namespace display {

// Text for the toolkit, which takes UTF-8 alone: anything else in it is shown as U+FFFD.
struct Utf8 {
    explicit Utf8(const char* text) : text(g_utf8_make_valid(text, -1)) {}
    ~Utf8() { g_free(text); }
    Utf8(const Utf8&) = delete;
    Utf8& operator=(const Utf8&) = delete;
    gchar* text;
};

// The form's Paint, on the window's own drawing (its background drawn first): no widget is added,
// Form1 holds no controls.
struct Painter {
    void (*paint)(void* form, const rt::DrawingOps* ops);
    void* form;
};

// Draws the window's client area ("draw", connected with its Painter).
gboolean draw_form(GtkWidget* window, cairo_t* cr, gpointer painter);

}  // namespace display
