// The texts the user sees from the drawing-host layer: messages, captions, status lines and format
// strings of the connection, the selection, the worker, the headless nest and the Inkscape effect,
// in Turkish. The setting names of the command line are the settings' own short names.
//
// The import and selection texts reach the headless nest and the Inkscape effect as well as the
// window, so they name no drawing program ("çizimde", "çizim programında"). The connection's texts
// and the worker's replies are the window's alone and speak of CorelDRAW.
#pragma once

namespace tess {

// -------------------- Drawing-host connection (corel/uCorelConnection.h).
inline constexpr const char* CorelWrongThreadMessage = "CorelDRAW COM erişimi kendi STA iş parçacığında yapılmalıdır.";
inline constexpr const char* CorelNotRegisteredMessage =
    "CorelDRAW X7 veya daha yeni bir sürüm için COM kaydı bulunamadı.";
inline constexpr const char* CorelNotRunningMessage =
    "Çalışan CorelDRAW bağlantısı bulunamadı. CorelDRAW’ı açın veya başlatma seçeneğini işaretleyin.";
inline constexpr const char* CorelTooOldMessage = "Tessarant Pro, CorelDRAW X7 veya daha yeni bir sürüm gerektirir.";
inline constexpr const char* CorelNotConnectedMessage = "CorelDRAW bağlantısı yok veya kesildi. Yeniden bağlanın.";
inline constexpr const char* CorelNoDocumentMessage = "CorelDRAW’da açık belge yok. Bir belge açın.";
inline constexpr const char* CorelNoActiveDocumentMessage = "Aktif CorelDRAW belgesi bulunamadı.";

// -------------------- Shape models (corel/uCorelModels.h).
// A shape without a name in reports, by its place in the selection.
inline constexpr const char* UnnamedShapeFormat = "adsız nesne %d";
inline constexpr const char* ShapeLayerFormat = " (katman %s)";  // after a shape's name in reports

// Display names of the shape types; any other type code n shows as "Diğer (n)".
inline constexpr const char* RectangleTypeName = "Dikdörtgen";
inline constexpr const char* EllipseTypeName = "Elips";
inline constexpr const char* CurveTypeName = "Eğri";
inline constexpr const char* PolygonTypeName = "Çokgen";
inline constexpr const char* BitmapTypeName = "Bitmap";
inline constexpr const char* TextTypeName = "Metin";
inline constexpr const char* GroupTypeName = "Grup";
inline constexpr const char* OtherTypeNameFormat = "Diğer (%d)";

// -------------------- Geometry import (corel/uCorelGeometry.h).
inline constexpr const char* ImportCancelledMessage = "Geometri okuma iptal edildi.";
inline constexpr const char* GroupDepthMessage = "Grup derinliği sınırı aşıldı.";
// The step named when building the shape's region fails (the others name automation members).
inline constexpr const char* ContourTopologyStep = "Kontur topolojisi";
// The flattened outlines of a drawing's filled shapes together have more points than one import takes.
inline constexpr const char* ShapePointsFormat =
    "Şekillerin düzleştirilmiş konturları birlikte %zu noktalık sınırı aşıyor; çizim okunamaz. Daha büyük bir "
    "düzleştirme toleransı verin ya da eğrileri daha az ayrıntıyla çizin.";
inline constexpr const char* EffectsMessage =
    "Efektli nesneler desteklenmiyor; çalışma kopyasını eğrilere dönüştürün.";
inline constexpr const char* UnsupportedTypeMessage =
    "Bu sürüm kapalı eğri, dikdörtgen, elips, çokgen ve bunların gruplarını destekler. Metni önce eğrilere "
    "dönüştürün.";
inline constexpr const char* NoCurveMessage = "Nesnenin okunabilir eğrisi yok.";
inline constexpr const char* EmptyOutlineMessage = "Nesnenin konturu boş.";
inline constexpr const char* OpenSubPathMessage = "Açık alt kontur var; çizim programında kapatın.";
// x and y of the place in millimetres.
inline constexpr const char* SelfCrossingAtFormat =
    "Kontur kendini kesiyor (%s; %s mm); düzeltin ya da repair=yes ile dolgu kuralının çizdiği bölgeyi kullanın.";
inline constexpr const char* UnsupportedSegmentMessage = "Desteklenmeyen eğri segmenti.";
inline constexpr const char* BoundsMismatchMessage =
    "Eğri koordinatları nesne sınırlarıyla uyuşmuyor; nesneyi basit eğrilere dönüştürün.";

// -------------------- Linework drawings: lines and strokes that become parts (DXF, cut-line SVG).
inline constexpr const char* LineworkFaultsFormat =
    "%d bölge parçaya dönüştürülemedi (kenarı kendine değiyor); çizimi bu konumlarda düzeltin:";
// Layer, then the position in millimetres.
inline constexpr const char* OffenderAtFormat = "katman %s, konum (%s, %s) mm";
inline constexpr const char* MoreOffendersFormat = "… ve %d yer daha.";
inline constexpr const char* OwnPlaneFormat =
    "%d %s nesnesi eğik bir düzlemde çizilmiş; kendi düzleminde, gerçek biçimiyle okundu.";
inline constexpr const char* DefectsRepairedFormat =
    "%d parçada eğri toleransından küçük ilmek, diken ya da taşma çıkarıldı (yerleşim için; kopyalar çizildiği gibi yazılır).";

// -------------------- Selection, copy and export (corel/uCorelSelection.h).
inline constexpr const char* CopyCommandCaption = "Tessarant - Seçimi yeni katmana kopyala";
inline constexpr const char* ExportCommandCaption = "Tessarant - Yerleştirme sonucunu aktar";

inline constexpr const char* NothingSelectedMessage = "Seçili nesne yok. Çizimde nesneleri seçip tekrar okuyun.";
inline constexpr const char* OtherPageSelectionMessage = "Seçim yalnızca aktif sayfadaki nesnelerden oluşmalıdır.";
inline constexpr const char* NoSnapshotMessage = "Önce seçili nesneleri okuyun.";
inline constexpr const char* DocumentChangedMessage = "Aktif belge değişti. Seçili nesneleri yeniden okuyun.";
inline constexpr const char* PageChangedMessage = "Aktif sayfa değişti. Seçili nesneleri yeniden okuyun.";
inline constexpr const char* ShapeDeletedFormat = "Kaynak nesne silinmiş (ID %d). Seçimi yeniden okuyun.";
inline constexpr const char* ShapeReplacedMessage = "Kaynak nesne değişti. Seçimi yeniden okuyun.";
inline constexpr const char* ShapePropertiesChangedMessage =
    "Okunan nesnelerin özellikleri değişti. Seçimi yeniden okuyun.";
inline constexpr const char* ShapeImportFormat = "Nesne %d (ID %d): %s";
inline constexpr const char* EmptyShapeGeometryMessage = "Boş nesne geometrisi.";
inline constexpr const char* NoPartsMessage =
    "Seçimde parça olacak kapalı bölge yok: dolgulu kapalı şekiller ya da uçları birleşen kesim çizgileri çizin.";
inline constexpr const char* HoleShapeTouchesFormat =
    "Delik olarak çizilen nesne, parçanın (nesne %d) sınırına veya başka bir deliğe değiyor: ";
inline constexpr const char* CopyCountMessage = "Kopyalanan nesne sayısı kaynak seçimle eşleşmiyor.";
inline constexpr const char* CopyCleanupFailedText = " Yeni katman temizlenemedi: ";
inline constexpr const char* NothingToExportMessage = "Aktarılabilir nesting sonucu yok.";
inline constexpr const char* SourceGeometryChangedMessage = "Kaynak geometri değişti; nesting işlemini yeniden çalıştırın.";
inline constexpr const char* SourceContourChangedMessage = "Kaynak kontur değişti; nesting işlemini yeniden çalıştırın.";
inline constexpr const char* SourceCurveChangedMessage = "Kaynak eğri değişti; nesting işlemini yeniden çalıştırın.";
inline constexpr const char* PositionNotAppliedFormat =
    "CorelDRAW konumu uygulamadı (hedef %.6f, %.6f; okunan %.6f, %.6f); aktarım geri alınıyor.";
inline constexpr const char* ExportCleanupFailedText = "; sonuç katmanı temizlenemedi: ";

// -------------------- Worker (corel/uCorelWorker.h).
inline constexpr const char* CorelQueueBusyMessage = "CorelDRAW işlem kuyruğu meşgul.";
inline constexpr const char* NestQueueBusyMessage = "İşlem kuyruğu meşgul.";

inline constexpr const char* ConnectedMessage = "CorelDRAW bağlantısı kuruldu.";
inline constexpr const char* SelectionReadFormat = "%d nesne okundu.";
inline constexpr const char* SelectionCopiedFormat =
    "%d nesne %s katmanına kopyalandı. CorelDRAW’da tek Undo ile geri alabilirsiniz.";
inline constexpr const char* NestRunningMessage = "Yerleşim hesaplanıyor";
inline constexpr const char* NestDoneFormat =
    "%d / %d parça %d levhaya yerleşti. Yerleşmeyen: %d. Ortalama doluluk: %s%%. Hesap: %s sn. Toplam: %s sn.";
// The job's figures below it: each sheet's usage ("0.0%", joined by " / ") and how far along its
// longer side the last sheet is used, of that side's length.
inline constexpr const char* NestJobFormat = "Levha doluluğu: %s. Son levhada kullanılan boy: %s / %s mm.";
inline constexpr const char* NestSheetUsageFormat = "%s%%";
inline constexpr const char* NestSheetUsageSeparator = " / ";
inline constexpr const char* NestTimeLimitText = " En az bir levhada arama süre sınırına ulaştı.";
inline constexpr const char* NestPartBudgetText = " Bazı parçalar sınırlı aday aramasında yerleştirilemedi.";
// A cancel after the first sheet keeps the best job found until then.
inline constexpr const char* NestCancelledKeptText = " İptal edildi: o ana kadar bulunan en iyi yerleşim tutuldu.";
inline constexpr const char* ExportDoneFormat =
    "%d vektör kopyası %d levhayla %s katmanına aktarıldı. Levhalar sayfanın sağındadır ve tek Geri Al "
    "işlemiyle kaldırılabilir.";
// Appended to the message of a failed automation call, with its HRESULT in eight hex digits.
inline constexpr const char* ComErrorCodeFormat = " (COM 0x%s)";
// Message of a failure that carries no text of its own.
inline constexpr const char* UnknownFailureMessage = "Bilinmeyen hata.";
// Prefix of the failure raised when the thread cannot be started.
inline constexpr const char* ThreadCreationErrorText = "İş parçacığı başlatılamadı: ";

// Status of the improvement with the best layout so far: its length along the sheet's longer side
// while every part is placed, otherwise the parts placed; both with the sheet's usage ("0.0").
inline constexpr const char* ImproveLengthFormat = "%s | En iyi boy: %s mm, doluluk: %%%s";
inline constexpr const char* ImproveFillFormat = "%s | Yerleşen: %d / %d, doluluk: %%%s";

// Status texts of the nesting stages (TNestStage), the window's and the headless nest's.
inline constexpr const char* InitialSearchStageText = "İlk yerleşim aranıyor";
inline constexpr const char* ContourSearchStageText = "Kontur yerleşimi hesaplanıyor";
inline constexpr const char* GapFillStageText = "Kalan boşluklar taranıyor";
inline constexpr const char* ImproveStageText = "Yerleşim iyileştiriliyor";
inline constexpr const char* VerifyStageText = "Sonuç doğrulanıyor";

// -------------------- Part quantities (corel/uPartQuantities.h).
// The rule every quantity is held to, said after the offending text.
inline constexpr const char* QuantityRuleText = "Adet 1 ile 10000 arasında bir tam sayı olmalıdır.";

// A quantity that does not read: what it is for and the text, then QuantityRuleText.
inline constexpr const char* QuantityInvalidFormat = "%s: \"%s\" geçersiz. ";
inline constexpr const char* QuantityWhat = "Adet";
// copies= and its entries; each begins with the setting's name.
inline constexpr const char* CopiesEmptyFormat = "%s için bir adet (copies=5) ya da KİMLİK:ADET listesi (copies=plaka:5,flanş:2) gerekiyor.";
inline constexpr const char* CopiesEmptyEntryFormat = "%s: boş bir giriş var; girişler KİMLİK:ADET biçiminde, virgülle ayrılmış olmalıdır.";
inline constexpr const char* CopiesEntryFormFormat =
    "%s: \"%s\" KİMLİK:ADET biçiminde değil; bir adet bütün parçalar için tek başına verilir (copies=5).";
inline constexpr const char* CopiesNoKeyFormat = "%s: \"%s\" içinde kimlik yok.";
inline constexpr const char* CopiesKeyWhatFormat = "%s (%s)";  // the setting's name, the key
inline constexpr const char* CopiesKeyTwiceFormat = "%s: \"%s\" iki kez verildi.";
// Two keys, the part they both name.
inline constexpr const char* CopiesKeysDisagreeFormat = "%s: \"%s\" ve \"%s\" aynı parçayı (\"%s\") farklı adetlerle adlandırıyor.";
inline constexpr const char* CopiesKeyUnknownFormat = "%s: \"%s\" hiçbir parçanın adı ya da kimliği değil.";
inline constexpr const char* JobCopiesFormat = "Toplam adet %lld; bir işte en fazla %lld parça yerleştirilebilir.";
// The copies and the shapes of a quantity list that belongs to another selection.
inline constexpr const char* CopiesMismatchFormat = "Adet listesi seçimle eşleşmiyor (%zu adet, %zu nesne). Seçimi yeniden okuyun.";
// A data-copies value of a shape that does not read: the shape by its place, then its name or ID.
inline constexpr const char* QuantityShapeFormat = "Nesne %d (";
inline constexpr const char* QuantityShapeIdFormat = "ID %d";
inline constexpr const char* QuantityShapeLayerFormat = ", katman %s";
inline constexpr const char* QuantityDataInvalidFormat = "): %s=\"%s\" geçersiz. ";  // the field, the value

// `NAME: P / W adet yerleşti, L adet yerleşmedi.` for every source shape with a copy left over, one
// per line with two blanks in front, no line end after the last; empty when every copy was placed.
// NameOf gives the report name of a source shape.
inline constexpr const char* LeftoverTallyFormat = "  %s: %d / %d adet yerleşti, %d adet yerleşmedi.";

// -------------------- Headless nest command line (headless/uHeadlessNestOptions.h).
// The window's labels of the eight settings fields, in TNestSettings field order.
inline constexpr const char* SheetWidthFieldLabel = "Levha eni (mm)";
inline constexpr const char* SheetHeightFieldLabel = "Levha boyu (mm)";
inline constexpr const char* ClearanceFieldLabel = "Toplam aralık (mm)";
inline constexpr const char* BorderGapFieldLabel = "Kenar boşluğu (mm)";
inline constexpr const char* RotationStepFieldLabel = "Dönüş adımı (°)";
inline constexpr const char* SearchStepFieldLabel = "Arama adımı (mm)";
inline constexpr const char* TimeLimitFieldLabel = "Levha süresi (sn)";
inline constexpr const char* FlattenToleranceFieldLabel = "Eğri toleransı (mm)";
inline constexpr const char* AllowInsideHolesLabel = "Delik içine yerleştir";
inline constexpr const char* PerSheetSvgMessage =
    "per-sheet=yes yalnız DXF çıktısı için geçerlidir; SVG sonucu tüm levhaları tek çizimde tutar.";
// Appended to a field's label when its text is not a number.
inline constexpr const char* InvalidNumberText = ": geçerli bir sayı girin.";

inline constexpr const char* HeadlessUsageMessage =
    "Kullanım: tessarant -nest GIRIS.svg CIKIS.svg [sheet=GENISLIKxYUKSEKLIK] [gap=] [border=] [rotation=] "
    "[search=] [time=] [tolerance=] [holes=yes|no] [improve=yes|no] [layer=KATMAN] [copies=ADET|KİMLİK:ADET,...] "
    "[join=] [read=auto|shapes|lines] [repair=yes|no] [per-sheet=yes|no]; GIRIS ve CIKIS .dxf de olabilir";
inline constexpr const char* SameOutputMessage =
    "Çıktı dosyası girdi çizimiyle aynı olamaz; girdi çiziminin üzerine yazılmaz. Başka bir çıktı yolu verin.";

inline constexpr const char* UnplacedHeaderFormat = "Yerleşmeyen parçalar (%d):";
inline constexpr const char* ImportFailuresHeaderFormat = "%d nesne okunamadı:";
inline constexpr const char* MoreShapesFormat = "  … ve %d nesne daha.";

// -------------------- Headless nest command line, parsing (headless/uHeadlessNestOptions.cpp).
inline constexpr const char* SettingNames =
    "sheet, gap, border, rotation, search, time, tolerance, holes, improve, layer, copies, join, read, repair, "
    "per-sheet, report";
inline constexpr const char* EffectReportUnsavedMessage =
    "çizim henüz kaydedilmemiş; raporun yanına yazılacağı bir klasör yok. Çizimi kaydedip yeniden deneyin.";
inline constexpr const char* EffectReportFailedPrefix = "Rapor yazılmadı: ";
inline constexpr const char* ReportPathNeededMessage = "report için bir dosya adı gerekiyor (örnek: report=is.pdf).";
inline constexpr const char* ImproveLabel = "Kalan süreyle iyileştirme";
inline constexpr const char* ReadingValueMessage = "read: auto, shapes veya lines girin.";
inline constexpr const char* RepairValueMessage = "repair: yes veya no girin.";
// A name=value argument without "=": the argument and the valid names.
inline constexpr const char* SettingFormMessageFormat = "Ayar ad=değer biçiminde verilmelidir: %s. Geçerli adlar: %s.";
// A name no setting has: the name and the valid names.
inline constexpr const char* UnknownSettingNamesFormat = "Bilinmeyen ayar: %s. Geçerli adlar: %s.";
inline constexpr const char* UnknownSwitchFormat = "Bilinmeyen seçenek: %s. %s";  // the switch, the usage line
inline constexpr const char* RepeatedSettingFormat = "Ayar iki kez verildi: %s.";
inline constexpr const char* SheetFormMessage =
    "Levha ölçüsü GENİŞLİKxYÜKSEKLİK biçiminde verilmelidir (örnek: sheet=1000x2000).";
inline constexpr const char* LayerNameNeededMessage = "layer için bir katman adı gerekiyor.";
// After a setting's label or name.
inline constexpr const char* YesNoSuffix = ": yes veya no girin.";
inline constexpr const char* YesNoAutoSuffix = ": yes, no veya auto girin.";
inline constexpr const char* JoinRangeSuffix = " 0..1 mm olmalıdır.";

// -------------------- The usage (--help), in pieces around the settings' defaults and ranges.
inline constexpr const char* UsageModesText =
    "Tessarant: gerçek biçimli levha yerleştirme.\n\n"
    "Kullanım:\n"
    "  tessarant [ÇİZİM.svg ...]              pencere (ekran gerekir); çizimler yerleşik çizim programında açılır\n"
    "  tessarant -nest GİRİŞ.svg ÇIKIŞ.svg [ad=değer ...]   (ya da GİRİŞ.dxf ÇIKIŞ.dxf)\n"
    "                                         pencere olmadan yerleştirme; GİRİŞ hiç yazılmaz\n"
    "  tessarant -self-test [LOG]             geometri ve yerleştirme öz sınamaları\n"
    "  tessarant -job-test LOG İŞ [-improve]  kayıtlı bir işi yeniden yerleştirir (-improve: süre\n"
    "                                         sınırının kalanıyla iyileştirerek)\n"
    "  tessarant -corel-test [LOG] [...]      çizim programıyla tümleşik sınama\n"
    "  tessarant --inkscape-effect=true --id=KİMLİK ... [--ad=değer ...] ÇİZİM\n"
    "                                         Inkscape eklentisi: seçili nesneleri yerleştirir, yeni\n"
    "                                         çizimi standart çıktıya yazar (Inkscape çağırır)\n"
    "  tessarant --help | -h                  bu metin\n\n"
    "-nest ayarları (birim; varsayılan; geçerli aralık):\n";
inline constexpr const char* UsageSheetFormat =
    "  sheet=ENxBOY    levha ölçüsü (mm); %gx%g; her kenar 0 < x <= %g\n";
inline constexpr const char* UsageGapFormat =
    "  gap=            parçalar arası toplam aralık (mm); %g; 0..%g\n";
inline constexpr const char* UsageBorderFormat =
    "  border=         kenar boşluğu (mm); %g; 0 <= 2 x kenar boşluğu < kısa levha kenarı\n";
inline constexpr const char* UsageRotationFormat =
    "  rotation=       dönüş adımı (°); %g; %g..%g\n";
inline constexpr const char* UsageSearchFormat =
    "  search=         arama adımı (mm); %g; 0 ya da %g..%g\n";
inline constexpr const char* UsageTimeFormat =
    "  time=           levha başına arama süresi (sn); %g; %g..%g\n";
inline constexpr const char* UsageToleranceFormat =
    "  tolerance=      eğri toleransı (mm); %g; 0 (otomatik) ya da %g..%g\n";
inline constexpr const char* UsageHolesFormat =
    "  holes=yes|no|auto parçaları deliklerin içine yerleştir (auto: bir parçanın üzerine çizilen\n"
    "                  nesneler onun deliğidir); %s\n";
inline constexpr const char* UsageImproveFormat =
    "  improve=yes|no  levha süresinin kalanını daha sıkı bir yerleşime harca; %s\n";
inline constexpr const char* UsageLayerCopiesText =
    "  layer=KATMAN    yalnız bu katmanın nesneleri; verilmezse ilk sayfanın bütün katmanları\n"
    "                  (önceki sonuç katmanları YERLESTIRME_… ve seçim kopyaları katmanı hariç)\n"
    "  copies=ADET     her parçadan ADET tane; verilmezse çizimdeki data-copies=\"ADET\", o da yoksa 1;\n";
inline constexpr const char* UsageCopiesRangeFormat =
    "                  1..%d, bir işte toplam en fazla %lld parça\n";
// Copies by id, the remaining settings, the decimal separator and the exit codes.
inline constexpr const char* UsageCopiesByIdText =
    "  copies=KİMLİK:ADET,KİMLİK:ADET\n"
    "                  yalnız etiketi (inkscape:label) ya da kimliği (id) verilen parçalar için;\n"
    "                  ötekiler kendi data-copies değerini ya da 1 alır\n"
    "  join=           uçları bu kadar yakın çizgi ve yaylar birleşir, bu kadar yakın düğümler tek düğüm\n"
    "                  olur (mm); DXF 0.01, SVG 0.05; 0..1\n"
    "  read=auto|shapes|lines SVG: auto dolgusuz konturları kesim çizgisi, dolgulu şekilleri birer\n"
    "                  parça okur; shapes ve lines her şekli öyle okur; auto\n"
    "  repair=yes|no   SVG: kendini tolerans ötesinde kesen konturu reddetmek yerine dolgu kuralının\n"
    "                  çizdiği bölgeyi al; no\n"
    "  per-sheet=yes|no DXF: her levha ayrı dosyaya (ÇIKIŞ-1.dxf, ÇIKIŞ-2.dxf, …); no\n"
    "  report=RAPOR.pdf yerleşim raporu (A4 PDF: iş özeti, her levha için resmi ve parça listesi,\n"
    "                  parçalar tablosu); verilmezse yazılmaz\n"
    "Sayılarda ondalık ayırıcı nokta ya da virgül olabilir.\n\n"
    "Çıkış kodları: 0 bütün parçalar yerleşti; 2 bazı parçalar yerleşmedi (ÇIKIŞ yazılır, özet her\n"
    "parçanın yerleşen ve yerleşmeyen adedini verir, yerleşmeyenler standart hataya adlarıyla yazılır);\n"
    "1 reddedildi ya da başarısız oldu (hiçbir şey yazılmaz).\n";

// -------------------- Headless nest: what the import found (headless/uHeadlessNest.cpp).
inline constexpr const char* ReadAsShapesFormat = "%d şekil dolgulu parça olarak okundu.";
inline constexpr const char* ReadAsLinesFormat = "%d şekil kesim çizgisi olarak okundu (dolgusuz konturlar); %d parça bulundu.";
inline constexpr const char* ShapesRepairedFormat =
    "%d şekilde eğri toleransından küçük kusur (yakın düğüm, diken, ilmek, taşma) yerleşim için düzeltildi; kopyalar çizildiği gibi yazılır.";
inline constexpr const char* FillRuleTakenFormat = "%d şekil kendini kesiyor; repair=yes ile dolgu kuralının çizdiği bölge alındı.";
inline constexpr const char* DuplicateLinesFormat = "%d üst üste çizilmiş tekrar çizgi dışarıda bırakıldı.";
inline constexpr const char* TextsCarriedFormat = "%d yazı üzerinde durduğu parçayla taşındı.";
inline constexpr const char* TextsLeftOutFormat = "%d yazı hiçbir parçanın üzerinde değil, dışarıda bırakıldı (katman %s).";
inline constexpr const char* LinesLeftOutFormat = "%d açık çizgi hiçbir parçanın üzerinde değil, dışarıda bırakıldı (katman %s).";
inline constexpr const char* OthersLeftOutFormat = "%d resim ya da konturu olmayan nesne dışarıda bırakıldı.";
inline constexpr const char* JoinToleranceLabel = "Birleştirme toleransı (mm)";

// -------------------- Headless nest run (headless/uHeadlessNest.cpp).
inline constexpr const char* ReadStageText = "Geometri okunuyor";
// A DXF result written (headless/uDxfNest.h as well): the copies placed, the entities written for them
// (the sheet frames not counted) and the sheets.
inline constexpr const char* DxfWrittenFormat = "%d parça (%d nesne) %d levhayla yazıldı.";
// A drawing Inkscape before 0.92 wrote in pixels, read at that Inkscape's 90 px to the inch; with the
// version ("0.48").
inline constexpr const char* LegacyInkscapeUnitsFormat =
    "Çizim Inkscape %s ile yazılmış ve birimi yok; 90 piksel/inç okundu.";

// -------------------- DXF nest (headless/uDxfNest.cpp).
// Targets refused before any work (also the SVG chain's, headless/uHeadlessNest.cpp).
inline constexpr const char* OutputIsFolderFormat = "Çıktı yolu bir klasör; bir dosya adı verin: %s";
inline constexpr const char* OutputFolderMissingFormat = "Çıktı klasörü bulunamadı: %s";
inline constexpr const char* DxfOutputKindMessage =
    "DXF çizimin sonucu DXF ya da SVG olarak yazılır; çıkış dosyasının adı .dxf ya da .svg ile bitmelidir.";
// A drawing with nothing to cut.
inline constexpr const char* DxfNothingReadableMessage = "Çizimde okunabilir nesne yok.";
inline constexpr const char* DxfNothingCuttableFormat = "Çizimde kesilebilecek nesne yok; okunmayan nesneler: %s.";
inline constexpr const char* DxfNotFlatAdvice =
    " Düz levhadan yalnız XY düzleminde çizilmiş çizgi, yay ve eğriler kesilir; eğik düzlemde ya da "
    "uzayda (3B) çizilmiş nesneleri CAD programında XY düzlemine çevirip 2B olarak kaydedin.";
// The layer asked for, then the drawing's layers.
inline constexpr const char* DxfLayerEmptyFormat = "Katmanda okunabilir nesne yok: %s. Çizimin katmanları: %s.";
inline constexpr const char* DxfNoClosedContourMessage =
    "Çizimde kapalı kontur yok; uçları birleşen çizgi ve yaylar ya da kapalı nesneler "
    "çizin (birleştirme toleransı join= ile ayarlanır).";
inline constexpr const char* DxfNoUnitNote = "Çizimin birimi verilmemiş ($INSUNITS); milimetre kabul edildi.";
// The summary of what was read.
inline constexpr const char* DxfPartsReadFormat = "%zu parça okundu (%td nesne, birim %s).";
inline constexpr const char* DxfDuplicatesFormat = "%zu üst üste çizilmiş tekrar nesne çıkarıldı:";  // then the entities
inline constexpr const char* DxfOpenLinesLeftFormat = "%d açık çizgi hiçbir parçanın üzerinde değil, dışarıda bırakıldı (katman %s).";
inline constexpr const char* DxfTextsLeftFormat = "%d yazı hiçbir parçanın üzerinde değil, dışarıda bırakıldı (katman %s).";
inline constexpr const char* DxfNotReadFormat = "%d %s nesnesi okunmadı.";
// A part without a block, by its number; the place of a part.
inline constexpr const char* DxfPartNumberFormat = "parça %d";
inline constexpr const char* DxfPartPlaceFormat = " (katman %s, %s, %s)";

// -------------------- Headless nest: the drawing's page and layers (headless/uHeadlessNest.cpp).
inline constexpr const char* LayerNotFoundFormat = "Katman bulunamadı: %s. Çizimin katmanları: %s.";
inline constexpr const char* FirstPageEmptyMessage = "Çizimin ilk sayfasında nesne yok.";
inline constexpr const char* LayerEmptyFormat = "Katmanda nesne yok: %s.";
// Before the reason of a refused or failed run on standard error.
inline constexpr const char* HeadlessErrorPrefix = "Hata: ";
// The progress line: the stage, the minutes and seconds gone, then the tries when known.
inline constexpr const char* ProgressElapsedFormat = "%s | Geçen: %.2ld:%.2ld";
inline constexpr const char* ProgressTriedFormat = " | Denenen: %d / %d";

// -------------------- Inkscape effect (headless/uInkscapeEffect.h).
inline constexpr const char* EffectMessagePrefix = "Tessarant: ";
inline constexpr const char* EffectNoSelectionMessage =
    "Seçili nesne yok. Inkscape’te yerleştirilecek nesneleri seçip efekti yeniden çalıştırın.";
inline constexpr const char* EffectNoDocumentMessage =
    "Inkscape belgenin yolunu vermedi; efekt Inkscape’in Uzantılar menüsünden çalıştırılmalıdır.";
inline constexpr const char* EffectNothingDrawnFormat =
    "Seçili nesnelerin hiçbiri çizimde görünen bir nesne değil (gizli, katman ya da tanım): %s.";
inline constexpr const char* EffectSkippedFormat =
    "Görünen bir nesne olmadığı için atlanan seçim (%d): %s.";
inline constexpr const char* EffectNothingFitsMessage =
    "Hiçbir parça levhaya sığmadı. Levhayı büyütün ya da aralığı ve kenar boşluğunu küçültün.";
inline constexpr const char* EffectUnplacedNote = "Sonuç çizime eklendi; bazı parçalar levhalara yerleşmedi.";
inline constexpr const char* EffectOutputFailedMessage = "Yeni belge Inkscape’e yazılamadı.";

// The effect's own parameters: the parameter or the name.
inline constexpr const char* EffectSettingFormFormat = "Ayar --ad=değer biçiminde verilmelidir: %s.";
inline constexpr const char* EffectUnknownSettingFormat = "Bilinmeyen ayar: %s.";
inline constexpr const char* EffectUnexpectedParameterFormat = "Beklenmeyen parametre: %s.";
inline constexpr const char* TrueFalseSuffix = ": true veya false girin.";  // after the switch's name
// More names than are shown: the count of the rest.
inline constexpr const char* MoreNamesFormat = " … (+%zu)";

// -------------------- Selection snapshot, the steps that name a failed automation call (corel/uCorelSelection.cpp).
inline constexpr const char* ShapePropertiesStepFormat = "Nesne %d özellikleri";
inline constexpr const char* ShapeObjectDataStepFormat = "Nesne %d / Shape.ObjectData";
inline constexpr const char* RangeAddStepFormat = "ShapeRange.Add (nesne %d)";

}  // namespace tess
