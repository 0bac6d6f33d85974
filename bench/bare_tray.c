/* The floor for the measurements: a tray icon with one menu entry that quits,
 * built on the same toolkit and indicator library as Quorvil and nothing more. */
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

static void on_quit(GtkMenuItem *item, gpointer data) {
  (void)item;
  (void)data;
  gtk_main_quit();
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);

  GtkWidget *menu = gtk_menu_new();
  GtkWidget *quit = gtk_menu_item_new_with_label("Quit");
  g_signal_connect(quit, "activate", G_CALLBACK(on_quit), NULL);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), quit);
  gtk_widget_show_all(menu);

  AppIndicator *indicator =
      app_indicator_new("bare-tray", "dialog-information", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  app_indicator_set_menu(indicator, GTK_MENU(menu));

  gtk_main();
  g_object_unref(indicator);
  return 0;
}
