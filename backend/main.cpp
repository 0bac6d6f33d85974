// Quorvia: the Quorvil tray app. Reads no options.
#include "app/app.hpp"

int main() { return quorvil::app::run(); }
