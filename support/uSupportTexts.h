// The texts the user sees from the shared helpers: why a file could not be written, in Turkish.
#pragma once

namespace tess {

// -------------------- File writing (support/uFileWrite.h).
// A target refused before anything is written: the prefix, then the path and the reason.
inline constexpr const char* WriteRefusedPrefix = "Dosya yazılamaz: ";
// A write, flush or rename that failed: the prefix, the path and the reason; the old file is kept.
inline constexpr const char* WriteFailedPrefix = "Dosya yazılamadı: ";
inline constexpr const char* OldFileKeptText = ". Önceki dosya değiştirilmedi.";
inline constexpr const char* FolderMissingText = "klasör bulunamadı: ";
inline constexpr const char* EmptyFileNameText = "dosya adı boş.";
// After a missing folder: the link whose target lies there.
inline constexpr const char* LinkTargetOfFormat = " (%s bağlantısının hedefi)";
// After a path that is a link: the file it leads to.
inline constexpr const char* LinkTargetIsFormat = " (bağlantının hedefi: %s)";
// A target that is not a regular file: its kind, below.
inline constexpr const char* NotRegularFileFormat = " sıradan bir dosya değil, %s; yalnız sıradan dosyaların yerine yazılır.";

// The kinds of file that are never written over.
inline constexpr const char* FolderKindText = "bir klasör";
inline constexpr const char* FifoKindText = "bir adlandırılmış boru (FIFO)";
inline constexpr const char* CharDeviceKindText = "bir karakter aygıtı";
inline constexpr const char* BlockDeviceKindText = "bir blok aygıtı";
inline constexpr const char* SocketKindText = "bir soket";
inline constexpr const char* OtherKindText = "sıradan bir dosya değil";

// The operating system's reasons in words; any other one keeps the system's own text.
inline constexpr const char* NoSpaceText = "diskte yer kalmadı (disk dolu)";
inline constexpr const char* QuotaText = "disk kotası doldu";
inline constexpr const char* FileTooBigText = "dosya boyutu sınırı aşıldı";
inline constexpr const char* NoPermissionText = "erişim izni yok";
inline constexpr const char* ReadOnlyText = "dosya sistemi salt okunur";
inline constexpr const char* IoErrorText = "giriş/çıkış hatası";
inline constexpr const char* NotFoundText = "dosya ya da klasör bulunamadı";
inline constexpr const char* NotFolderText = "yolun bir parçası klasör değil";
inline constexpr const char* LinkLoopText = "sembolik bağlantılar döngü oluşturuyor";
inline constexpr const char* NameTooLongText = "dosya adı çok uzun";

}  // namespace tess
