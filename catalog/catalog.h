// The message catalog: every text the operator reads, in English, French and Spanish, and the
// process-wide current language that picks the column.
//
// The catalog is constant data compiled into the program. The current language is a plain
// integer: the interface thread writes it, any thread (senders, listeners) reads it while
// formatting a line; a line formatted during a switch is in either language.
#pragma once

#include <cstdint>
#include <string>

namespace tk {

// 0 English, 1 French, 2 Spanish. Any other value is read as English wherever a column is chosen.
enum Language : int32_t { English = 0, French = 1, Spanish = 2 };

enum class MessageKey : int32_t {
  // Sidebar brand lines: the product name split in two.
  Brand,
  BrandSub,

  // Interface texts.
  ScheduleTitle,
  DevicesTitle,
  ActivityLog,
  MenuFile,
  MenuTools,
  MenuHelp,
  MenuLanguage,
  ImportSchedule,
  ExportSchedule,
  Exit,
  CopyScheduleDay,
  CopyScheduleToAnother,
  ImportSymcod,
  InstallService,
  UninstallService,
  LanguageEnglish,
  LanguageFrench,
  LanguageSpanish,
  About,
  ScheduleSubtitle,
  ScheduleLabel,
  ScheduleEdit,
  ScheduleDelete,
  TestNowButton,
  NextBell,
  NoUpcomingBell,
  Time,
  Description,
  Duration,
  ColumnBell,
  DefaultSchedule,
  StatusActive,
  StatusInactive,
  StatusPeriod,
  PeriodRange,
  DeleteSchedule,
  DeleteScheduleConfirm,
  DefaultScheduleUndeletable,
  DevicesSubtitle,
  Add,
  Edit,
  Remove,
  Id,
  ColumnMode,
  ColumnIpAddress,
  ColumnPort,
  ColumnCommand,
  ModeClient,
  ModeHost,
  TypeGeneric,
  TypeSymcodBridgeIp,
  TypeWaveshareRelay,
  LogSubtitle,
  Copy,
  Save,
  Clear,
  WindowsService,
  ServiceSubtitle,
  ServiceStatus,
  InstalledYes,
  InstalledNo,
  RunningYes,
  RunningNo,
  RunningNone,
  ServiceInstall,
  ServiceUninstall,
  ServiceStart,
  ServiceStop,
  ServiceAdminNote,
  Cancel,
  DeviceLabel,
  TypeLabel,
  CommandLabel,
  ModeLabel,
  IpAddressLabel,
  PortLabel,
  TestGroup,
  RelayNumberLabel,
  DurationLabel,
  TestNow,
  BellEventTitle,
  BellNumberLabel,
  DescriptionPlaceholder,
  AddSchedule,
  EditSchedule,
  IdLabel,
  DescriptionLabel,
  StatusLabel,
  StartDateLabel,
  EndDateLabel,
  PeriodOnlyNote,
  CopySource,
  CopySourceDay,
  CopyDestination,
  CopyDestinationDays,
  CopyDayReplaceNote,
  CopySchedule,
  CopyFrom,
  CopyTo,
  CopyScheduleReplaceNote,
  CopyScheduleSameError,
  CopyScheduleConfirm,
  CopyScheduleDone,

  // Backup command.
  SaveBackupNow,
  BackupTitle,
  SaveBackup,
  BackupFailed,
  BackupSaved,

  // Restoring a backup: the command, its question and its outcomes.
  RestoreBackup,
  RestoreTitle,
  RestoreConfirm,
  RestoreDone,
  RestoreFailed,
  RestoreKeepFailed,
  // Why an archive is refused (%1: the archive entry concerned).
  RestoreCannotOpen,
  RestoreNotAnArchive,
  RestoreNoConfig,
  RestoreInvalidConfig,
  RestoreDamagedEntry,
  RestoreUnsafePath,
  RestoreOversizedEntry,
  RestoreOversizedArchive,

  // About box.
  AboutTitle,
  AboutText,

  // Engine messages: printf-style formats (%s, %u, %d) used by the transport.
  HostListenerStarted,
  HostListenerStopped,
  HostListenerFailed,
  HostClientConnected,
  HostClientDisconnected,
  HostNoClient,
  BellRingSent,
  ClientNetworkError,
  EmptyCommand,

  // Day names, in weekday order from Sunday.
  DaySunday,
  DayMonday,
  DayTuesday,
  DayWednesday,
  DayThursday,
  DayFriday,
  DaySaturday,

  Count  // not a key: the number of entries
};

// The current language (English at process start).
int32_t currentLanguage();
void setCurrentLanguage(int32_t language);

// The text of `key` in the current language.
const std::u16string& catalogText(MessageKey key);
// The text of `key` in `language`; a value other than 1 or 2 gives English. A value of `key`
// outside the enumeration gives an empty text.
const std::u16string& catalogText(MessageKey key, int32_t language);

// The name of weekday `day` (0 Sunday .. 6 Saturday) in the current language; a day outside
// 0..6 is read as Sunday.
const std::u16string& dayName(int32_t day);
const std::u16string& dayName(int32_t day, int32_t language);

// The enumerator's name ("BellRingSent"), for diagnostics and tests; "" for a value that is not a
// key.
const char* messageKeyName(MessageKey key);

}  // namespace tk
