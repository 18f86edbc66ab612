// The demo's test game: a window that tells how the shell started it. It says
// whether a sign-in ticket came and how long it is, never the ticket itself,
// as the screenshots and the log are for anyone to see.
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char kTitle[] = "Zelvo Battle (demo)";

// Gives back whatever follows the first argument that begins with prefix: "-ResX=1280" with prefix
// "-ResX=" gives "1280". A missing option gives "-", while a bare "-ResX=" gives an empty string.
// The scan starts at 1 to skip the program name.
std::string option(int argc, char** argv, char const* prefix) {
    std::size_t const n = std::strlen(prefix);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix, n) == 0)
            return argv[i] + n;
    return "-";
}

// The text is parsed as Pango markup, so a caller must escape any value that comes from outside.
// Once packed, the label belongs to box, and the returned pointer must not be freed.
GtkWidget* line(GtkWidget* box, std::string const& markup) {
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    return label;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    char const* ticket = std::getenv("ZELVO_SSO_TICKET");
    // A variable that is set but empty counts as no ticket. The null test comes first because
    // getenv returns null when the variable is unset.
    bool const signed_in = ticket && *ticket;
    std::string const how = signed_in ? "Started with a sign-in ticket (" + std::to_string(std::strlen(ticket)) +
                                            " characters, not shown)"
                                      : "Started without a sign-in ticket";
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The title carries the outcome too: the shell discards the game's output.
    std::string const title = std::string(kTitle) + (signed_in ? ": started with a ticket" : ": started without a ticket");
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 520, 260);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
    gtk_container_set_border_width(GTK_CONTAINER(box), 24);
    gtk_container_add(GTK_CONTAINER(window), box);
    line(box, std::string("<span size='xx-large' weight='bold'>") + kTitle + " is running</span>");
    line(box, std::string("<span size='large' foreground='") + (signed_in ? "#1b7f3b" : "#a33") + "'>" +
                  (signed_in ? "\u2714 " : "\u2718 ") + how + "</span>");
    // These three values come from the command line, so a "<" or "&" in them would break the
    // label's markup. Each call returns a new string that has to be released with g_free after
    // use.
    gchar* preset = g_markup_escape_text(option(argc, argv, "-ZelvoPreset=").c_str(), -1);
    gchar* width = g_markup_escape_text(option(argc, argv, "-ResX=").c_str(), -1);
    gchar* height = g_markup_escape_text(option(argc, argv, "-ResY=").c_str(), -1);
    line(box, std::string("Preset ") + preset + ", " + width + " \u00d7 " + height);
    g_free(preset);
    g_free(width);
    g_free(height);
    gchar* folder = g_get_current_dir();
    gchar* escaped = g_markup_escape_text(folder, -1);
    line(box, std::string("<small>in ") + escaped + "</small>");
    g_free(escaped);
    g_free(folder);

    GtkWidget* quit = gtk_button_new_with_label("Quit");
    // The swapped form passes window as the handler's first argument, so a click destroys the
    // window and not the button. The "destroy" handler then ends gtk_main and main returns.
    g_signal_connect_swapped(quit, "clicked", G_CALLBACK(gtk_widget_destroy), window);
    gtk_box_pack_end(GTK_BOX(box), quit, FALSE, FALSE, 0);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
