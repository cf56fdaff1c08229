/*
 * Holds every text the program shows, in English, French and Spanish, and answers lookups by
 * message key and language. The rows of kEntries are written in the order of the enumeration, and
 * compile-time checks reject a row that is missing, out of place or has an empty text, so a key's
 * numeric value is its row index. On the first lookup the literal texts are copied once into a
 * static table of strings, and every lookup returns a reference into that table. A process-wide
 * atomic holds the current language, which catalogText and dayName use when the caller gives none.
 * An unknown language reads the English column, and an unknown key gives an empty string.
 */
#include "catalog/catalog.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace tk {
namespace {

// One row of the catalog. The rows are listed in enumeration order so that a lookup is an index;
// the static_asserts below reject a missing, extra or misplaced row at compile time.
struct Entry {
  // The row's own key; RowsInKeyOrder compares it with the row's position, so a row written under
  // the wrong key stops the build.
  MessageKey key;
  // The enumerator's spelling, made by the macro's # operator (TK_ENTRY(Brand, ...) gives
  // "Brand"). messageKeyName returns it.
  const char* name;
  // Column() picks the column. It returns 0 for English and uses the French and Spanish language
  // values directly as indexes, so those two values must be 1 and 2 to stay inside this array of
  // three.
  std::u16string_view text[3];  // English, French, Spanish
};

// clang-format off
#define TK_ENTRY(key, english, french, spanish) \
  Entry { MessageKey::key, #key, { english, french, spanish } }
// clang-format on

// French texts use an ordinary space before ":" and "?" and « » around quoted names; Spanish
// questions open with "¿". Arguments (%1, %2 and the printf-style %s, %u, %d) keep the English
// order in every language, so one caller fills all three columns.
constexpr Entry kEntries[] = {
    TK_ENTRY(Brand, u"Toll", u"Toll", u"Toll"),
    TK_ENTRY(BrandSub, u"keeper", u"keeper", u"keeper"),

    // Interface texts.
    TK_ENTRY(ScheduleTitle, u"Schedule", u"Horaire", u"Horario"),
    TK_ENTRY(DevicesTitle, u"Devices", u"Périphériques", u"Dispositivos"),
    TK_ENTRY(ActivityLog, u"Activity log", u"Journal d'activité", u"Registro de actividad"),
    TK_ENTRY(MenuFile, u"&File", u"&Fichier", u"&Archivo"),
    TK_ENTRY(MenuTools, u"&Tools", u"&Outils", u"&Herramientas"),
    TK_ENTRY(MenuHelp, u"&Help", u"&Aide", u"A&yuda"),
    TK_ENTRY(MenuLanguage, u"&Language", u"&Langue", u"&Idioma"),
    TK_ENTRY(ImportSchedule, u"Import schedule...", u"Importer l'horaire...",
             u"Importar horario..."),
    TK_ENTRY(ExportSchedule, u"Export schedule...", u"Exporter l'horaire...",
             u"Exportar horario..."),
    TK_ENTRY(Exit, u"E&xit", u"&Quitter", u"&Salir"),
    TK_ENTRY(CopyScheduleDay, u"Copy schedule day...", u"Copier une journée de l'horaire...",
             u"Copiar día del horario..."),
    TK_ENTRY(CopyScheduleToAnother, u"Copy schedule to another...",
             u"Copier l'horaire vers un autre...", u"Copiar horario a otro..."),
    TK_ENTRY(ImportSymcod, u"Import Symcod configuration...",
             u"Importer une configuration Symcod...", u"Importar configuración Symcod..."),
    TK_ENTRY(InstallService, u"Install service", u"Installer le service", u"Instalar servicio"),
    TK_ENTRY(UninstallService, u"Uninstall service", u"Désinstaller le service",
             u"Desinstalar servicio"),
    TK_ENTRY(LanguageEnglish, u"&English", u"&Anglais", u"&Inglés"),
    TK_ENTRY(LanguageFrench, u"&French", u"&Français", u"&Francés"),
    TK_ENTRY(LanguageSpanish, u"&Spanish", u"&Espagnol", u"&Español"),
    TK_ENTRY(About, u"&About", u"À &propos", u"&Acerca de"),
    TK_ENTRY(ScheduleSubtitle, u"Bells scheduled for each day of the week",
             u"Sonneries programmées pour chaque jour de la semaine",
             u"Toques programados para cada día de la semana"),
    TK_ENTRY(ScheduleLabel, u"Schedule:", u"Horaire :", u"Horario:"),
    TK_ENTRY(ScheduleEdit, u"Edit", u"Modifier", u"Editar"),
    TK_ENTRY(ScheduleDelete, u"Delete", u"Supprimer", u"Eliminar"),
    TK_ENTRY(TestNowButton, u"TEST NOW", u"TESTER MAINTENANT", u"PROBAR AHORA"),
    TK_ENTRY(NextBell, u"Next bell:", u"Prochaine sonnerie :", u"Próximo toque:"),
    TK_ENTRY(NoUpcomingBell, u"No upcoming bell scheduled", u"Aucune sonnerie programmée à venir",
             u"No hay próximos toques programados"),
    TK_ENTRY(Time, u"Time", u"Heure", u"Hora"),
    TK_ENTRY(Description, u"Description", u"Description", u"Descripción"),
    TK_ENTRY(Duration, u"Duration (s)", u"Durée (s)", u"Duración (s)"),
    TK_ENTRY(ColumnBell, u"Bell #", u"N° de cloche", u"N° de campana"),
    TK_ENTRY(DefaultSchedule, u"Default schedule", u"Horaire par défaut",
             u"Horario predeterminado"),
    TK_ENTRY(StatusActive, u"Active", u"Actif", u"Activo"),
    TK_ENTRY(StatusInactive, u"Inactive", u"Inactif", u"Inactivo"),
    TK_ENTRY(StatusPeriod, u"Period", u"Période", u"Período"),
    TK_ENTRY(PeriodRange, u"Period %1 -> %2", u"Période %1 -> %2", u"Período %1 -> %2"),
    TK_ENTRY(DeleteSchedule, u"Delete schedule", u"Supprimer l'horaire", u"Eliminar horario"),
    TK_ENTRY(DeleteScheduleConfirm,
             u"Delete schedule \"%1\" and its %2 event(s)?\nThis cannot be undone.",
             u"Supprimer l'horaire « %1 » et ses %2 événement(s) ?\n"
             u"Cette action est irréversible.",
             u"¿Eliminar el horario \"%1\" y sus %2 evento(s)?\n"
             u"Esta acción no se puede deshacer."),
    TK_ENTRY(DefaultScheduleUndeletable, u"The default schedule cannot be deleted.",
             u"L'horaire par défaut ne peut pas être supprimé.",
             u"El horario predeterminado no se puede eliminar."),
    TK_ENTRY(DevicesSubtitle, u"Network bells and relays controlled by this app",
             u"Cloches et relais réseau pilotés par cette application",
             u"Campanas y relés de red controlados por esta aplicación"),
    TK_ENTRY(Add, u"Add", u"Ajouter", u"Añadir"),
    TK_ENTRY(Edit, u"Edit", u"Modifier", u"Modificar"),
    TK_ENTRY(Remove, u"Remove", u"Supprimer", u"Quitar"),
    TK_ENTRY(Id, u"ID", u"ID", u"ID"),
    TK_ENTRY(ColumnMode, u"Mode", u"Mode", u"Modo"),
    TK_ENTRY(ColumnIpAddress, u"IP Address", u"Adresse IP", u"Dirección IP"),
    TK_ENTRY(ColumnPort, u"Port", u"Port", u"Puerto"),
    TK_ENTRY(ColumnCommand, u"Command", u"Commande", u"Comando"),
    TK_ENTRY(ModeClient, u"Client", u"Client", u"Cliente"),
    TK_ENTRY(ModeHost, u"Host", u"Hôte", u"Servidor"),
    TK_ENTRY(TypeGeneric, u"Generic (custom hex command)",
             u"Générique (commande hex personnalisée)", u"Genérico (comando hex personalizado)"),
    TK_ENTRY(TypeSymcodBridgeIp, u"Symcod Bridge-IP", u"Symcod Bridge-IP", u"Symcod Bridge-IP"),
    TK_ENTRY(TypeWaveshareRelay, u"Waveshare Relay (8 relays, Modbus RTU)",
             u"Waveshare Module Relais (8 relais, Modbus RTU)",
             u"Relé Waveshare (8 relés, Modbus RTU)"),
    TK_ENTRY(LogSubtitle, u"Real-time event log", u"Journal des événements en temps réel",
             u"Registro de eventos en tiempo real"),
    TK_ENTRY(Copy, u"Copy", u"Copier", u"Copiar"),
    TK_ENTRY(Save, u"Save", u"Enregistrer", u"Guardar"),
    TK_ENTRY(Clear, u"Clear", u"Effacer", u"Borrar"),
    TK_ENTRY(WindowsService, u"System service", u"Service système", u"Servicio del sistema"),
    TK_ENTRY(ServiceSubtitle,
             u"Run the bell schedule in the background, even when this window is closed and no "
             u"user is logged in.",
             u"Exécuter l'horaire des sonneries en arrière-plan, même lorsque cette fenêtre est "
             u"fermée et qu'aucun utilisateur n'est connecté.",
             u"Ejecutar el horario de toques en segundo plano, incluso con esta ventana cerrada y "
             u"sin ningún usuario conectado."),
    TK_ENTRY(ServiceStatus, u"Status", u"État", u"Estado"),
    TK_ENTRY(InstalledYes, u"Installed: Yes", u"Installé : Oui", u"Instalado: Sí"),
    TK_ENTRY(InstalledNo, u"Installed: No", u"Installé : Non", u"Instalado: No"),
    TK_ENTRY(RunningYes, u"Running: Yes (active)", u"En marche : Oui (actif)",
             u"En ejecución: Sí (activo)"),
    TK_ENTRY(RunningNo, u"Running: No (stopped)", u"En marche : Non (arrêté)",
             u"En ejecución: No (detenido)"),
    TK_ENTRY(RunningNone, u"Running: -", u"En marche : -", u"En ejecución: -"),
    TK_ENTRY(ServiceInstall, u"Install", u"Installer", u"Instalar"),
    TK_ENTRY(ServiceUninstall, u"Uninstall", u"Désinstaller", u"Desinstalar"),
    TK_ENTRY(ServiceStart, u"Start", u"Démarrer", u"Iniciar"),
    TK_ENTRY(ServiceStop, u"Stop", u"Arrêter", u"Detener"),
    // The system asks for an administrator's password (polkit) before a verb runs.
    TK_ENTRY(ServiceAdminNote,
             u"Installing, starting or stopping the service requires administrator rights - "
             u"the system will ask for an administrator password.",
             u"L'installation, le démarrage ou l'arrêt du service nécessite des droits "
             u"d'administrateur - le système demandera un mot de passe d'administrateur.",
             u"Instalar, iniciar o detener el servicio requiere permisos de administrador - "
             u"el sistema pedirá una contraseña de administrador."),
    TK_ENTRY(Cancel, u"Cancel", u"Annuler", u"Cancelar"),
    TK_ENTRY(DeviceLabel, u"Device", u"Périphérique", u"Dispositivo"),
    TK_ENTRY(TypeLabel, u"Type:", u"Type :", u"Tipo:"),
    TK_ENTRY(CommandLabel, u"Command (XX:XX:XX):", u"Commande (XX:XX:XX) :",
             u"Comando (XX:XX:XX):"),
    TK_ENTRY(ModeLabel, u"Mode:", u"Mode :", u"Modo:"),
    TK_ENTRY(IpAddressLabel, u"IP Address:", u"Adresse IP :", u"Dirección IP:"),
    TK_ENTRY(PortLabel, u"Port:", u"Port :", u"Puerto:"),
    TK_ENTRY(TestGroup, u"Test", u"Test", u"Prueba"),
    TK_ENTRY(RelayNumberLabel, u"Relay #:", u"N° sortie :", u"N° de relé:"),
    TK_ENTRY(DurationLabel, u"Duration (s):", u"Durée (s) :", u"Duración (s):"),
    TK_ENTRY(TestNow, u"Test now", u"Tester maintenant", u"Probar ahora"),
    TK_ENTRY(BellEventTitle, u"Bell Event", u"Sonnerie", u"Toque de campana"),
    TK_ENTRY(BellNumberLabel, u"Bell number:", u"N° de cloche :", u"N° de campana:"),
    TK_ENTRY(DescriptionPlaceholder, u"Optional (e.g. Morning recess)",
             u"Facultatif (ex. Récréation du matin)", u"Opcional (p. ej. Recreo de la mañana)"),
    TK_ENTRY(AddSchedule, u"Add schedule", u"Ajouter un horaire", u"Añadir horario"),
    TK_ENTRY(EditSchedule, u"Edit schedule", u"Modifier l'horaire", u"Modificar horario"),
    TK_ENTRY(IdLabel, u"ID:", u"ID :", u"ID:"),
    TK_ENTRY(DescriptionLabel, u"Description:", u"Description :", u"Descripción:"),
    TK_ENTRY(StatusLabel, u"Status:", u"Statut :", u"Estado:"),
    TK_ENTRY(StartDateLabel, u"Start date:", u"Date de début :", u"Fecha de inicio:"),
    TK_ENTRY(EndDateLabel, u"End date:", u"Date de fin :", u"Fecha de fin:"),
    TK_ENTRY(PeriodOnlyNote, u"(used only when status is Period)",
             u"(utilisé uniquement si le statut est Période)",
             u"(solo se usa si el estado es Período)"),
    TK_ENTRY(CopySource, u"Source", u"Source", u"Origen"),
    TK_ENTRY(CopySourceDay, u"Source day:", u"Jour source :", u"Día de origen:"),
    TK_ENTRY(CopyDestination, u"Destination", u"Destination", u"Destino"),
    TK_ENTRY(CopyDestinationDays, u"Destination day(s):", u"Jour(s) de destination :",
             u"Día(s) de destino:"),
    TK_ENTRY(CopyDayReplaceNote, u"Events on the selected destination day(s) will be replaced.",
             u"Les événements du ou des jours de destination sélectionnés seront remplacés.",
             u"Se reemplazarán los eventos de los días de destino seleccionados."),
    TK_ENTRY(CopySchedule, u"Copy schedule", u"Copier l'horaire", u"Copiar horario"),
    TK_ENTRY(CopyFrom, u"Copy from:", u"Copier depuis :", u"Copiar desde:"),
    TK_ENTRY(CopyTo, u"Copy to:", u"Copier vers :", u"Copiar a:"),
    TK_ENTRY(CopyScheduleReplaceNote,
             u"All events of the destination schedule will be replaced by a copy of the source "
             u"schedule's events.",
             u"Tous les événements de l'horaire de destination seront remplacés par une copie des "
             u"événements de l'horaire source.",
             u"Todos los eventos del horario de destino se reemplazarán por una copia de los "
             u"eventos del horario de origen."),
    TK_ENTRY(CopyScheduleSameError, u"Source and destination cannot be the same schedule.",
             u"La source et la destination ne peuvent pas être le même horaire.",
             u"El origen y el destino no pueden ser el mismo horario."),
    TK_ENTRY(CopyScheduleConfirm,
             u"Replace all events of schedule \"%1\" with a copy of \"%2\" ?\n"
             u"This cannot be undone.",
             u"Remplacer tous les événements de l'horaire « %1 » par une copie de « %2 » ?\n"
             u"Cette action est irréversible.",
             u"¿Reemplazar todos los eventos del horario \"%1\" con una copia de \"%2\"?\n"
             u"Esta acción no se puede deshacer."),
    TK_ENTRY(CopyScheduleDone, u"Copied %1 event(s) into schedule \"%2\".",
             u"%1 événement(s) copié(s) dans l'horaire « %2 ».",
             u"%1 evento(s) copiados al horario \"%2\"."),

    // Backup command.
    TK_ENTRY(SaveBackupNow, u"Save backup now...", u"Sauvegarder maintenant...",
             u"Guardar copia de seguridad ahora..."),
    TK_ENTRY(BackupTitle, u"Backup", u"Sauvegarde", u"Copia de seguridad"),
    TK_ENTRY(SaveBackup, u"Save backup", u"Sauvegarder", u"Guardar copia de seguridad"),
    TK_ENTRY(BackupFailed, u"Could not create the backup file.",
             u"Impossible de créer le fichier de sauvegarde.",
             u"No se pudo crear el archivo de copia de seguridad."),
    TK_ENTRY(BackupSaved, u"Backup saved successfully:\n\n%1",
             u"Sauvegarde enregistrée avec succès :\n\n%1",
             u"Copia de seguridad guardada correctamente:\n\n%1"),

    // Restoring a backup.
    TK_ENTRY(RestoreBackup, u"Restore backup...", u"Restaurer une sauvegarde...",
             u"Restaurar copia de seguridad..."),
    TK_ENTRY(RestoreTitle, u"Restore backup", u"Restaurer une sauvegarde",
             u"Restaurar copia de seguridad"),
    TK_ENTRY(RestoreConfirm,
             u"The backup holds %1 device(s), %2 schedule(s) and %3 event(s).\n\n"
             u"Replace the current configuration with it? The current configuration file is "
             u"kept beside it as a dated copy.",
             u"La sauvegarde contient %1 appareil(s), %2 horaire(s) et %3 événement(s).\n\n"
             u"Remplacer la configuration actuelle par celle-ci ? Le fichier de configuration "
             u"actuel est conservé à côté, sous forme de copie datée.",
             u"La copia de seguridad contiene %1 dispositivo(s), %2 horario(s) y %3 evento(s).\n\n"
             u"¿Reemplazar la configuración actual por esta? El archivo de configuración actual "
             u"se conserva a su lado como copia con fecha."),
    TK_ENTRY(RestoreDone, u"Backup restored: %1 device(s), %2 schedule(s), %3 event(s).",
             u"Sauvegarde restaurée : %1 appareil(s), %2 horaire(s), %3 événement(s).",
             u"Copia de seguridad restaurada: %1 dispositivo(s), %2 horario(s), %3 evento(s)."),
    TK_ENTRY(RestoreFailed, u"The backup could not be restored; nothing was changed.\n\n%1",
             u"La sauvegarde n'a pas pu être restaurée ; rien n'a été modifié.\n\n%1",
             u"No se pudo restaurar la copia de seguridad; no se ha cambiado nada.\n\n%1"),
    TK_ENTRY(RestoreKeepFailed,
             u"The current configuration file could not be copied aside, so it was not "
             u"replaced.",
             u"Le fichier de configuration actuel n'a pas pu être copié à part ; il n'a donc pas "
             u"été remplacé.",
             u"No se pudo apartar una copia del archivo de configuración actual, así que no se "
             u"ha reemplazado."),
    TK_ENTRY(RestoreCannotOpen, u"The backup file could not be opened.",
             u"Le fichier de sauvegarde n'a pas pu être ouvert.",
             u"No se pudo abrir el archivo de copia de seguridad."),
    TK_ENTRY(RestoreNotAnArchive,
             u"The file is not a ZIP archive, or its table of contents is damaged.",
             u"Le fichier n'est pas une archive ZIP, ou sa table des matières est endommagée.",
             u"El archivo no es un archivo ZIP, o su índice está dañado."),
    TK_ENTRY(RestoreNoConfig, u"The archive holds no config.json, so it is not a Tollkeeper backup.",
             u"L'archive ne contient pas de config.json : ce n'est pas une sauvegarde de "
             u"Tollkeeper.",
             u"El archivo no contiene config.json, así que no es una copia de seguridad de "
             u"Tollkeeper."),
    TK_ENTRY(RestoreInvalidConfig,
             u"The config.json in the archive is not a configuration Tollkeeper can read.",
             u"Le config.json de l'archive n'est pas une configuration que Tollkeeper peut lire.",
             u"El config.json del archivo no es una configuración que Tollkeeper pueda leer."),
    TK_ENTRY(RestoreDamagedEntry,
             u"The entry “%1” in the archive is damaged or stored in a way Tollkeeper cannot read.",
             u"L'entrée « %1 » de l'archive est endommagée ou enregistrée d'une manière que "
             u"Tollkeeper ne peut pas lire.",
             u"La entrada «%1» del archivo está dañada o guardada de una forma que Tollkeeper no "
             u"puede leer."),
    TK_ENTRY(RestoreUnsafePath,
             u"The entry “%1” in the archive points outside its folder, so the archive is not "
             u"trusted.",
             u"L'entrée « %1 » de l'archive pointe hors de son dossier : l'archive n'est pas "
             u"digne de confiance.",
             u"La entrada «%1» del archivo apunta fuera de su carpeta, así que el archivo no es "
             u"de confianza."),
    TK_ENTRY(RestoreOversizedEntry,
             u"The entry “%1” in the archive is larger than any file of a backup (over 128 MiB).",
             u"L'entrée « %1 » de l'archive est plus grande que tout fichier d'une sauvegarde "
             u"(plus de 128 Mio).",
             u"La entrada «%1» del archivo es más grande que cualquier archivo de una copia de "
             u"seguridad (más de 128 MiB)."),
    TK_ENTRY(RestoreOversizedArchive,
             u"The archive holds more data than any backup (over 1 GiB).",
             u"L'archive contient plus de données que toute sauvegarde (plus de 1 Gio).",
             u"El archivo contiene más datos que cualquier copia de seguridad (más de 1 GiB)."),

    // About box: %1 is the version.
    TK_ENTRY(AboutTitle, u"About Tollkeeper", u"À propos de Tollkeeper", u"Acerca de Tollkeeper"),
    TK_ENTRY(AboutText,
             u"Tollkeeper by Velmora\nVersion %1\n\n"
             u"Rings school and facility bells over the network: every bell device receives its "
             u"command at the programmed second of a weekly schedule.\n\n"
             u"While this window is open it rings the bells itself. The bell service keeps them "
             u"ringing when the window is closed and no one is logged in; while the service "
             u"runs, this window leaves the ringing to it.",
             u"Tollkeeper by Velmora\nVersion %1\n\n"
             u"Fait sonner les cloches des écoles et des établissements par le réseau : chaque "
             u"appareil reçoit sa commande à la seconde programmée d'un horaire hebdomadaire.\n\n"
             u"Tant que cette fenêtre est ouverte, elle fait sonner les cloches elle-même. Le "
             u"service de sonnerie les fait sonner lorsque la fenêtre est fermée et que personne "
             u"n'est connecté ; pendant qu'il fonctionne, cette fenêtre lui laisse les sonneries.",
             u"Tollkeeper by Velmora\nVersión %1\n\n"
             u"Hace sonar las campanas de escuelas e instalaciones por la red: cada dispositivo "
             u"recibe su comando en el segundo programado de un horario semanal.\n\n"
             u"Mientras esta ventana está abierta, ella misma hace sonar las campanas. El "
             u"servicio de campanas las sigue haciendo sonar cuando la ventana está cerrada y "
             u"nadie ha iniciado sesión; mientras el servicio funciona, esta ventana le deja los "
             u"toques."),

    // Engine messages (printf-style, filled by FormatMessage).
    TK_ENTRY(HostListenerStarted, u"Host listener started for device %s on port %u",
             u"Écouteur hôte démarré pour le périphérique %s sur le port %u",
             u"Servidor iniciado para el dispositivo %s en el puerto %u"),
    TK_ENTRY(HostListenerStopped, u"Host listener stopped for device %s",
             u"Écouteur hôte arrêté pour le périphérique %s",
             u"Servidor detenido para el dispositivo %s"),
    TK_ENTRY(HostListenerFailed,
             u"Failed to start host listener for device %s on port %u (error %d)",
             u"Échec du démarrage de l'écouteur hôte pour le périphérique %s sur le port %u "
             u"(erreur %d)",
             u"Error al iniciar el servidor para el dispositivo %s en el puerto %u (error %d)"),
    TK_ENTRY(HostClientConnected, u"Client connected to device %s from %s",
             u"Client connecté au périphérique %s depuis %s",
             u"Cliente conectado al dispositivo %s desde %s"),
    TK_ENTRY(HostClientDisconnected, u"Client disconnected from device %s",
             u"Client déconnecté du périphérique %s", u"Cliente desconectado del dispositivo %s"),
    TK_ENTRY(HostNoClient, u"Device %s (Host): no connected client",
             u"Périphérique %s (Hôte) : aucun client connecté",
             u"Dispositivo %s (Servidor): ningún cliente conectado"),
    TK_ENTRY(BellRingSent,
             u"Bell ring sent - Device #%s, Type: %s, Desc: %s, Mode: %s, IP: %s, Port: %u",
             u"Sonnerie envoyée - Périphérique n° %s, Type : %s, Description : %s, Mode : %s, "
             u"IP : %s, Port : %u",
             u"Toque enviado - Dispositivo n° %s, Tipo: %s, Descripción: %s, Modo: %s, IP: %s, "
             u"Puerto: %u"),
    TK_ENTRY(ClientNetworkError, u"Device %s (Client): network error %d - %s",
             u"Périphérique %s (Client) : erreur réseau %d - %s",
             u"Dispositivo %s (Cliente): error de red %d - %s"),
    TK_ENTRY(EmptyCommand, u"Device %s: empty/invalid command",
             u"Périphérique %s : commande vide/invalide",
             u"Dispositivo %s: comando vacío/inválido"),

    // Day names, Sunday first.
    TK_ENTRY(DaySunday, u"Sunday", u"Dimanche", u"Domingo"),
    TK_ENTRY(DayMonday, u"Monday", u"Lundi", u"Lunes"),
    TK_ENTRY(DayTuesday, u"Tuesday", u"Mardi", u"Martes"),
    TK_ENTRY(DayWednesday, u"Wednesday", u"Mercredi", u"Miércoles"),
    TK_ENTRY(DayThursday, u"Thursday", u"Jeudi", u"Jueves"),
    TK_ENTRY(DayFriday, u"Friday", u"Vendredi", u"Viernes"),
    TK_ENTRY(DaySaturday, u"Saturday", u"Samedi", u"Sábado"),
};

#undef TK_ENTRY

// MessageKey::Count is used as the number of keys: every key below it needs a row here, and IsKey
// treats Count itself as invalid.
constexpr std::size_t kKeyCount = static_cast<std::size_t>(MessageKey::Count);

// Catches a row added or removed without a matching change to MessageKey, for example 120 keys
// with 119 rows.
static_assert(std::size(kEntries) == kKeyCount, "one catalog row per MessageKey");

// Runs at compile time through the static_assert below. Each row's key must equal its index, so if
// two rows are swapped, row 5 holds key 6 and the check fails. The size check alone would miss a
// swap, because the count is still right.
constexpr bool RowsInKeyOrder() {
  for (std::size_t i = 0; i < std::size(kEntries); ++i) {
    if (static_cast<std::size_t>(kEntries[i].key) != i) return false;
  }
  return true;
}
static_assert(RowsInKeyOrder(), "catalog rows must follow the order of MessageKey");

// Every one of the three texts in every row must be non-empty. Because of this, catalogText
// returns an empty string only for a key outside the enumeration, never for a real key.
constexpr bool NoEmptyText() {
  for (const Entry& entry : kEntries) {
    for (std::u16string_view text : entry.text) {
      if (text.empty()) return false;
    }
  }
  return true;
}
static_assert(NoEmptyText(), "every catalog row needs its three texts");

// dayName reaches a day by adding 0 to 6 to DaySunday, so Saturday must sit exactly six keys after
// Sunday. For example, day 6 maps to DaySunday + 6, which must be DaySaturday.
static_assert(static_cast<int32_t>(MessageKey::DaySaturday) -
                      static_cast<int32_t>(MessageKey::DaySunday) ==
                  6,
              "day names must be consecutive keys");

// Callers hold references for as long as they like, so the strings live for the whole process.
// Built on first use (a function-local static) so that a lookup from another translation unit's
// static initialisation is safe too.
using Table = std::array<std::array<std::u16string, 3>, kKeyCount>;

// The table is indexed as Texts()[key][column]. It is a function-local static, so the language
// builds it once, on the first call, and makes concurrent first calls wait for that one build. The
// strings it owns live until the process exits, so every reference returned by the lookups below
// stays valid for that long.
const Table& Texts() {
  // The lambda is called at once, so the table can be const and still be filled by a loop.
  static const Table table = [] {
    Table built;
    for (std::size_t i = 0; i < kKeyCount; ++i) {
      for (std::size_t language = 0; language < 3; ++language) {
        built[i][language] = std::u16string(kEntries[i].text[language]);
      }
    }
    return built;
  }();
  return table;
}

// Atomic, so one thread can switch the language while others read it without a data race. It
// starts as English.
std::atomic<int32_t> gCurrentLanguage{English};

// Any value other than French or Spanish reads column 0. A stored language of 7 or -1 therefore
// shows English text instead of indexing past the array.
std::size_t Column(int32_t language) {
  return (language == French || language == Spanish) ? static_cast<std::size_t>(language) : 0;
}

// The key is compared as an integer, so a value cast into MessageKey from outside its range is
// rejected before it indexes kEntries or the table. That covers negative values, Count itself and
// anything larger.
bool IsKey(MessageKey key) {
  const auto index = static_cast<int32_t>(key);
  return index >= 0 && index < static_cast<int32_t>(MessageKey::Count);
}

}  // namespace

// A relaxed load: it returns the last language stored, but orders no other memory with it.
int32_t currentLanguage() {
  return gCurrentLanguage.load(std::memory_order_relaxed);
}

// Stores the value without checking it; Column treats an unknown value as English when reading.
// Text a caller already fetched stays in the old language, because each reference points at one
// column's string, so callers must look their texts up again after a switch.
void setCurrentLanguage(int32_t language) {
  gCurrentLanguage.store(language, std::memory_order_relaxed);
}

// Reads the current language at the moment of the call, so two calls on either side of
// setCurrentLanguage can return different columns.
const std::u16string& catalogText(MessageKey key) {
  return catalogText(key, currentLanguage());
}

// kEmpty is a static, so the reference returned for an invalid key stays valid after the call
// returns. The first valid lookup builds the table through Texts().
const std::u16string& catalogText(MessageKey key, int32_t language) {
  static const std::u16string kEmpty;
  if (!IsKey(key)) return kEmpty;
  return Texts()[static_cast<std::size_t>(key)][Column(language)];
}

// Uses the language current at the moment of the call, as catalogText does.
const std::u16string& dayName(int32_t day) {
  return dayName(day, currentLanguage());
}

// Days count from 0 for Sunday. A value outside 0 to 6 becomes Sunday, so dayName(9) gives Sunday,
// while dayName(3) gives DaySunday + 3, which is Wednesday.
const std::u16string& dayName(int32_t day, int32_t language) {
  if (day < 0 || day > 6) day = 0;
  return catalogText(static_cast<MessageKey>(static_cast<int32_t>(MessageKey::DaySunday) + day),
                     language);
}

// Reads kEntries directly, so it never builds the text table. It returns the stringized enumerator
// name, or an empty literal for an invalid key.
const char* messageKeyName(MessageKey key) {
  return IsKey(key) ? kEntries[static_cast<std::size_t>(key)].name : "";
}

}  // namespace tk
