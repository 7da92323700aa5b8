#pragma once
// Every name the resource library TARNELO.rcc holds, by kind. The build's picture generator
// draws exactly these, and the windows ask for them by these names.
#include <array>
#include <string_view>

namespace platform::gui::resource_names {

// Bitmaps, at ":/bitmaps/NAME" and ":/NAME": button pictures, static pictures and the background brush.
inline constexpr std::array<std::string_view, 112> kBitmaps = {
    // ribbon of the main window
    "EXPLOTA", "RECIBOS", "SOCIOS", "ALERTAS", "ORGANIZA", "CANDADO", "AGENDA2", "AYUDA", "ALERT2", "SALIDA",
    "USUA2", "ACCESOS", "CANDADO2", "CANDADO3", "ALERTASH", "PCALCULA", "PCALENDA", "EDITOR", "PRINT",
    // dialog buttons and pictures
    "NUEVO", "MODIFICAR", "BORRAR", "BUSCAR", "ACEPTAR", "CANCELAR", "SALIR", "IMPRIMIR", "LLAVES2", "ARBOL", "CASA",
    // the agenda's pressed exit, the desk calculator's other calculations
    "AGENDA1", "LEVELBL",
    // the title band of the register edition and the main window's background brush
    "TITULOVERDE", "FONDO",
    // grid row marks
    "LevelV", "LevelR", "LevelA", "LevelM", "LevelAZ", "LevelT", "LevelN", "LevelC",
    // the same-day breakdown button of the production entry, the codes window's pane pictures
    "LEVELC", "CONCEP", "USUA", "TRACTOR", "ALMACEN", "FITOSA1", "FITOSA",
    // the farm register's buttons
    "LEVELA", "LEVELV", "PDF2", "IMPRET", "FITOSA2", "GIP", "LIBROT", "LIBROA", "LIBROC", "LIBROF", "LIBROL", "LIBROR",
    "LIBROCP", "FERTILI2", "FERTILI",
    // the holdings window of the register and products editions: the holdings import
    "EXPLOTAS",
    // the holdings windows: pane heads, counters, document and SIGPAC buttons, selection marks
    "NOTAS", "IMPRE", "EXCEL", "CONTABLE", "GIP2", "MUNDO", "LEVELR", "LEVELT", "VERSELE1", "VERSELE2", "SIGPAC",
    "SIGPAC2", "VER", "OPEN", "PARCELA", "RECINTOS", "50EU", "100EU", "CEREZAS", "JUDIAS", "N0", "N1", "N2", "N3",
    "N4", "N5", "N6", "N7", "N8", "N9",
    // the official register's window: product sheet, reference documents, spreadsheet export
    "OFICIAL", "CLASIFI", "FRIESGO", "FPRUDEN", "ANDROID", "MARIPOSA", "EXCEL2",
    // the balance over campaigns of the economics report options
    "RESU1", "RESU2",
    // the product, lot and supply dialogs: linked file, picture, help; the operators window's
    // contract, certificate, crop guides and the applications pane
    "VER3", "FOLDER", "ZOOM", "MAYUDA", "CONTRATO", "ACTA", "GUIA", "COOLER"};

// Window icons, at ":/icons/NAME".
inline constexpr std::array<std::string_view, 2> kIcons = {"TARNELO", "QUINDAR"};

// Cursors, at ":/cursors/NAME" (a PNG whose hot spot is written in kHandHotSpot).
inline constexpr std::array<std::string_view, 1> kCursors = {"Hand"};
inline constexpr int kHandHotSpotX = 10;
inline constexpr int kHandHotSpotY = 1;

// Pictures delivered with the installation, at ":/pictures/NAME"; a file of that name in the
// program folder takes their place.
// "PAGADO.BMP" and "LOGOTIPO.BMP" are the invoice's paid stamp and the sample logo.
inline constexpr std::array<std::string_view, 6> kPictures = {"TARNELO.jpg", "QUINDAR.jpg", "PLEXIRA.jpg",
                                                              "Sostenible.JPG", "PAGADO.BMP", "LOGOTIPO.BMP"};

// Sounds, at ":/sounds/NAME".
inline constexpr std::array<std::string_view, 3> kSounds = {"Select.Wav", "Deselect.wav", "Deselec.wav"};

}  // namespace platform::gui::resource_names
