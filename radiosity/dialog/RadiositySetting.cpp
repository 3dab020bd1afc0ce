/*
 * Runs the settings window, turning its controls into one record of values and that record into
 * the generator's parameters. The controls and two colour members hold the state; a preset reads
 * them all into a record, changes its own part and writes the record back. Computing, estimating
 * and exporting are posted to the entry's thread, and progress and results return as queued calls,
 * because widgets belong to the window thread. Start clears the shared abort flag and Cancel sets
 * it; the end of a run then decides whether the window closes.
 */
#include "radiosity/dialog/RadiositySetting.h"

#include <QApplication>
#include <QButtonGroup>
#include <QPointer>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <cstdio>
#include <cstdlib>

#include "radiosity/dialog/DialogText.h"
#include "radiosity/interface/Host.h"
#include "radiosity/pipeline/RadiosityLightMapGenerator.h"
#include "radiosity/scenegraph/LmxWriter.h"

using namespace RadiositySettingIds;
using LumasolvText::ToQString;

namespace {

// The dialog's end codes, as the entry reads them.
constexpr int kDialogIdOk = 1;
// The entry takes only the OK code, together with a good result, as success, so this one merely
// has to differ from it.
constexpr int kDialogIdCancel = 2;

// The presets refer to these by position and LightmapSize() compares the same spellings, so a
// changed or moved item has to be followed in both places.
const char* const kSizeItems[] = {"64*64", "128*128", "256*256", "512*512", "1024*1024"};
// HemicubeResolution() parses the chosen item as a number, so each must begin with its digits.
const char* const kFaceItems[] = {"32", "64", "128", "256", "512"};
const char* const kIntervalItems[] = {"1", "2", "4", "8"};

// What one quality radio sets. The two indices point into kSizeItems and kFaceItems: kGood, with 3
// and 2, means a 512*512 map, faces of 128, five passes and five-face sampling.
struct QualityPreset {
    int id;
    int sizeIndex;
    int faceIndex;
    int passes;
    bool fiveFaces;
};
const QualityPreset kQualityPresets[] = {
    {kFastest, 1, 0, 2, false}, {kRough, 1, 1, 4, true}, {kMedium, 2, 1, 3, true},
    {kGood, 3, 2, 5, true},     {kBest, 4, 4, 8, true},
};

// What one time-of-day radio sets: the outdoor colour in bytes from 0 to 255, and the two slider
// positions on their scale of 0 to 100.
struct TimePreset {
    int id;
    int r, g, b;
    int intensity;
    int exposure;
};
const TimePreset kTimePresets[] = {
    {kMorning, 191, 195, 222, 30, 10},
    {kAfternoon, 255, 255, 255, 40, 10},
    {kEvening, 246, 164, 54, 20, 10},
    {kNight, 21, 32, 64, 20, 10},
};

// Dialog units of the dialog's 8-point font in pixels: a quarter of the average character
// width across, an eighth of the character height down.
QRect DialogUnits(int x, int y, int w, int h)
{
    // A character counts as 6 by 13 pixels, hence 6/4 and 13/8. Multiplying before the integer
    // division loses less than a pixel: 369 by 406 units give 553 by 659 pixels.
    auto across = [](int v) { return v * 3 / 2; };
    auto down = [](int v) { return v * 13 / 8; };
    return QRect(across(x), down(y), across(w), down(h));
}

QString IdName(int id)
{
    return QString::number(id);
}

int ComboIndexOf(const QComboBox* combo, const std::string& gbk)
{
    // Gives -1 when no item has this text; setCurrentIndex(-1) then leaves the combo without a
    // choice, and its text reads back empty.
    return combo->findText(ToQString(gbk));
}

} // namespace

// --- The controls' values ---

RadiositySettingValues RadiositySettingValues::OnOpen()
{
    RadiositySettingValues values;
    values.qualityPreset = kRough;
    // Sets 128*128, faces of 64, four passes and five-face sampling; the time preset below adds
    // white light at intensity 40 and exposure 10. What neither preset covers keeps the record's
    // initial value.
    values.ApplyQualityPreset(kRough);
    values.timePreset = kAfternoon;
    values.ApplyTimePreset(kAfternoon);
    return values;
}

// Replaces only the four values a quality preset covers and notes which preset it was. An id that
// is not in the table changes nothing, not even qualityPreset.
void RadiositySettingValues::ApplyQualityPreset(int id)
{
    for (const QualityPreset& preset : kQualityPresets) {
        if (preset.id != id)
            continue;
        sizeText = kSizeItems[preset.sizeIndex];
        faceText = kFaceItems[preset.faceIndex];
        passes = preset.passes;
        fiveFaces = preset.fiveFaces;
        qualityPreset = id;
    }
}

// Like the quality preset, this leaves the record alone for an unknown id. The ambient colour is
// not part of a time preset and stays as it was.
void RadiositySettingValues::ApplyTimePreset(int id)
{
    for (const TimePreset& preset : kTimePresets) {
        if (preset.id != id)
            continue;
        // Table bytes become fractions from 0 to 1, the form the generator's sky colour takes:
        // kNight's blue of 64 turns into about 0.251.
        outdoor[0] = preset.r / 255.0f;
        outdoor[1] = preset.g / 255.0f;
        outdoor[2] = preset.b / 255.0f;
        outdoor[3] = 1.0f;
        intensity = preset.intensity;
        exposure = preset.exposure;
        timePreset = id;
    }
}

// The side of the square map in texels, found by comparing the whole item text. Any other text, an
// empty one included, gives 0.
int RadiositySettingValues::LightmapSize() const
{
    if (sizeText == "1024*1024")
        return 1024;
    if (sizeText == "512*512")
        return 512;
    if (sizeText == "256*256")
        return 256;
    if (sizeText == "128*128")
        return 128;
    if (sizeText == "64*64")
        return 64;
    return 0;
}

int RadiositySettingValues::HemicubeResolution() const
{
    // atoi gives 0 for a text without leading digits, such as that of a combo with nothing chosen.
    return std::atoi(faceText.c_str());
}

// Gives 0 for a text that is not among the combo's items; ProgressTotal() then uses its factor of
// 1, as it does for an interval of 1.
int RadiositySettingValues::Interval() const
{
    if (intervalText == "8")
        return 8;
    if (intervalText == "4")
        return 4;
    if (intervalText == "2")
        return 2;
    if (intervalText == "1")
        return 1;
    return 0;
}

// The number of steps that stands for a full bar: map side times passes times a factor for the
// interval. With 128, four passes and an interval of 4 that is 128 * 4 * 2.6 = 1331.2, cut to
// 1331. A pass count of 0 gives 0, which updateprocessbar::Position() has to allow for.
int RadiositySettingValues::ProgressTotal() const
{
    float k = 1.0f;
    switch (Interval()) {
    case 8: k = 3.5555556f; break;
    case 4: k = 2.6f; break;
    case 2: k = 2.0f; break;
    default: break;
    }
    return static_cast<int>(static_cast<float>(LightmapSize()) * static_cast<float>(passes) * k);
}

// Packs the outdoor colour with red in the lowest byte, then green, then blue, the layout
// COLOR_CBUTTON paints from and the colour dialog's answer is read in. The fourth component is
// dropped.
unsigned RadiositySettingValues::OutdoorRgb() const
{
    // The fraction is cut, not rounded, and the mask keeps one channel from spilling into the
    // next.
    auto byte = [](float c) { return static_cast<unsigned>(c * 255) & 0xFF; };
    return byte(outdoor[0]) | (byte(outdoor[1]) << 8) | (byte(outdoor[2]) << 16);
}

// Writes the chosen values over the generator's record just before a run. The progress pointer is
// only lent: the caller owns the object and has to clear param.progress before that object goes,
// as RunRadiosityStart does.
void RadiositySettingValues::CopyInto(RadiosityLightMapGeneratorParam& param,
                                      updateprocessfunctor* progress) const
{
    for (int i = 0; i < 4; ++i) {
        param.sky_color[i] = outdoor[i];
        param.ambient_color[i] = ambient[i];
    }
    param.exact_hemicube = fiveFaces;
    param.interpolation_threshold = Threshold();
    param.sky_intensity = Intensity();
    param.interpolation_interval = Interval();
    param.progress = progress;
    param.hemicube_resolution = HemicubeResolution();
    param.reserved_int = 0;
    param.show_sampling_window = samplingWindows;
    param.exposure = Exposure();
    param.reserved_flag = false;
    param.lightmap_size = LightmapSize();
}

// --- The colour button ---

COLOR_CBUTTON::COLOR_CBUTTON(QWidget* parent) : QPushButton(parent) {}

// Only the low 24 bits are kept, so Color() and the painting see nothing beyond the three
// channels. The repaint is merely scheduled here.
void COLOR_CBUTTON::SetColor(unsigned rgb)
{
    m_rgb = rgb & 0xFFFFFF;
    update();
}

void COLOR_CBUTTON::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(m_rgb & 0xFF, (m_rgb >> 8) & 0xFF, (m_rgb >> 16) & 0xFF));
    // The button's edge, so that a light colour still shows where to click.
    painter.setPen(palette().color(QPalette::Dark));
    // With a one-pixel pen drawRect reaches one pixel past the given width and height, so the
    // rectangle is made smaller to keep the right and bottom edges inside the button.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// --- The progress object ---

updateprocessbar::updateprocessbar(QProgressBar* bar, QLineEdit* status, int total)
    : m_bar(bar), m_status(status), m_total(total)
{
}

// Percent of the total, cut to a whole number: 512 steps of 1331 show as 38. A total of 0 or less
// gives 0, which avoids the division.
int updateprocessbar::Position() const
{
    if (m_total <= 0)
        return 0;
    return static_cast<int>(static_cast<float>(m_current) / static_cast<float>(m_total) * 100.0f);
}

void updateprocessbar::ShowPosition()
{
    // The bar is null for a run started by a script. Otherwise the position is worked out here, on
    // the run's thread, and only the finished number is handed to the window thread, so the queued
    // call never reads this object, which may be gone by then.
    if (m_bar) {
        QProgressBar* bar = m_bar;
        const int position = Position();
        QMetaObject::invokeMethod(
            bar, [bar, position] { bar->setValue(position); }, Qt::QueuedConnection);
    }
    // A run keeps the entry's thread busy for long, so each progress report is also a chance for
    // work posted to that thread meanwhile. This happens without a bar too.
    Lumasolv::HostServePending();
}

void updateprocessbar::Step(int n)
{
    m_current += n;
    ShowPosition();
}

void updateprocessbar::SetFraction(float f)
{
    // Sets the count outright instead of adding to it, and later steps go on from there: 0.5 of
    // 1331 leaves the count at 665.
    m_current = static_cast<int>(static_cast<float>(m_total) * f);
    ShowPosition();
}

void updateprocessbar::SetText(std::string text)
{
    if (m_status) {
        QLineEdit* field = m_status;
        // Converted before queuing, so the call owns its text and does not depend on the caller's
        // string.
        const QString shown = ToQString(text);
        QMetaObject::invokeMethod(
            field, [field, shown] { field->setText(shown); }, Qt::QueuedConnection);
    }
    Lumasolv::HostServePending();
}

// --- The dialog ---

CRadiositySetting::CRadiositySetting(RadiosityLightMapGenerator& generator,
                                     RadiosityLightMapGeneratorParam& param,
                                     unsigned long entryThread, QWidget* parent)
    : QDialog(parent), m_generator(generator), m_param(param), m_entryThread(entryThread)
{
    setObjectName("CRadiositySetting");
    // Build() has to come first: OnInitDialog() writes to the controls it creates, and
    // OnAdvanced() starts from the height it stores.
    Build();
    OnInitDialog();
    // As the window's creation does: the dialog opens with its advanced part hidden.
    OnAdvanced();
}

CRadiositySetting::~CRadiositySetting() = default;

// Creates the controls at their fixed places and connects their signals; the starting values come
// later, in OnInitDialog(). Every child gets the dialog as its parent, so Qt deletes them with it
// and the member pointers own nothing. Controls with an id carry it in decimal as their object
// name.
void CRadiositySetting::Build()
{
    setWindowTitle(ToQString("Lumasolv参数设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(DialogUnits(0, 0, 369, 406).size());
    // Kept apart from the widget's own height because OnAdvanced() calculates with the last height
    // asked for.
    m_windowHeight = DialogUnits(0, 0, 369, 406).height();
    // The dialog units above are those of an 8-point font: the texts keep to that size.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    auto group = [this](const char* text, int x, int y, int w, int h) {
        auto* box = new QGroupBox(ToQString(text), this);
        box->setGeometry(DialogUnits(x, y, w, h));
    };
    // Group boxes first, so that the controls inside lie above them.
    group("基本设置", 7, 100, 164, 110);
    group("室外环境设置", 179, 101, 180, 109);
    group("高级设置", 6, 282, 360, 118);

    auto label = [this](const char* text, int x, int y, int w = 70) {
        auto* l = new QLabel(ToQString(text), this);
        l->setGeometry(DialogUnits(x, y, w, 9));
    };
    label("光照图分辨率", 14, 114);
    label("采样精度", 15, 136);
    label("迭代次数", 15, 162);
    label("0(只有局部光照)", 67, 156);
    label("20", 142, 156, 14);
    label("室外环境色", 185, 113);
    label("0", 269, 121, 10);
    label("100", 335, 122, 20);
    label("室外环境光强度", 185, 137, 80);
    label("暴光度", 185, 164);
    label("0%", 269, 150, 14);
    label("100%", 332, 150, 26);
    label("预计耗时：", 185, 227, 40);
    label("状态：", 8, 225, 28);
    label("线性插值区间", 21, 330);
    label("线性插值阈值", 195, 331);
    label("0%", 262, 308, 14);
    label("100%", 331, 311, 26);
    label("速度更快", 250, 295, 40);
    label("效果更好", 321, 296, 40);

    m_banner = new QLabel(this);
    m_banner->setObjectName("1010");
    m_banner->setGeometry(DialogUnits(7, 7, 355, 85));
    m_banner->setScaledContents(true);
    m_banner->setPixmap(QPixmap(":/lumasolv/banner.png"));

    auto combo = [this](int id, const char* const* items, int count, const QRect& place) {
        auto* c = new QComboBox(this);
        c->setObjectName(IdName(id));
        for (int i = 0; i < count; ++i)
            c->addItem(ToQString(items[i]));
        // Only the place and width of the rectangle count. The closed combo is always 12 units
        // high, which is 19 pixels, whatever height the caller passes.
        c->setGeometry(place.x(), place.y(), place.width(), DialogUnits(0, 0, 0, 12).height());
        return c;
    };
    m_size = combo(kSize, kSizeItems, 5, DialogUnits(70, 114, 85, 80));
    m_face = combo(kFaceSize, kFaceItems, 5, DialogUnits(69, 132, 86, 80));
    m_interval = combo(kInterval, kIntervalItems, 4, DialogUnits(85, 329, 86, 80));

    auto slider = [this](int id, const QRect& place) {
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setObjectName(IdName(id));
        s->setRange(0, 100);
        s->setGeometry(place);
        return s;
    };
    m_passes = slider(kPasses, DialogUnits(67, 167, 90, 21));
    m_intensity = slider(kIntensity, DialogUnits(267, 130, 82, 19));
    m_exposure = slider(kExposure, DialogUnits(267, 158, 82, 19));
    m_threshold = slider(kThreshold, DialogUnits(257, 322, 94, 19));

    m_skyColor = new COLOR_CBUTTON(this);
    m_skyColor->setObjectName(IdName(kSkyColor));
    m_skyColor->setGeometry(DialogUnits(271, 110, 73, 10));
    connect(m_skyColor, &QPushButton::clicked, this, [this] { OnSkyColor(); });

    // Three separate radio groups: quality, time of day, sampling.
    auto radios = [this](std::vector<std::pair<int, QRadioButton*>>& into,
                         std::initializer_list<std::pair<int, const char*>> items, int y,
                         std::initializer_list<int> xs, bool preset) {
        // The group makes its radios exclude one another. Without it all radios of the dialog
        // would form one set, as they share a parent, and choosing a time of day would clear the
        // quality.
        auto* buttons = new QButtonGroup(this);
        auto x = xs.begin();
        for (const auto& [id, text] : items) {
            auto* radio = new QRadioButton(ToQString(text), this);
            radio->setObjectName(IdName(id));
            // One x position is used up per radio, so xs needs at least as many entries as items.
            radio->setGeometry(DialogUnits(*x++, y, 32, 10));
            buttons->addButton(radio, id);
            into.push_back({id, radio});
            if (preset) {
                const int presetId = id;
                // The captured reference leads to a member vector, not to a local, so it stays
                // valid as long as the dialog; its address tells which kind of preset was clicked.
                connect(radio, &QRadioButton::clicked, this, [this, presetId, &into] {
                    if (&into == &m_qualityRadios)
                        OnQualityPreset(presetId);
                    else
                        OnTimePreset(presetId);
                });
            }
        }
    };
    radios(m_qualityRadios,
           {{kFastest, "极速"}, {kRough, "粗糙"}, {kMedium, "中等"}, {kGood, "较好"}, {kBest, "最佳"}},
           193, {9, 41, 73, 105, 137}, true);
    radios(m_timeRadios,
           {{kMorning, "清晨"}, {kAfternoon, "午后"}, {kEvening, "傍晚"}, {kNight, "深夜"}}, 194,
           {183, 227, 267, 305}, true);
    auto* sampling = new QButtonGroup(this);
    m_fiveFaces = new QRadioButton(ToQString("使用半立方体进行精确采样(5倍的时间消耗)"), this);
    m_fiveFaces->setObjectName(IdName(kFiveFaces));
    m_fiveFaces->setGeometry(DialogUnits(19, 359, 167, 21));
    m_singleFace = new QRadioButton(ToQString("使用单面纹理模拟采样(1倍时间消耗)"), this);
    m_singleFace->setObjectName(IdName(kSingleFace));
    m_singleFace->setGeometry(DialogUnits(195, 362, 165, 18));
    sampling->addButton(m_fiveFaces, kFiveFaces);
    sampling->addButton(m_singleFace, kSingleFace);

    m_samplingWindows = new QCheckBox(ToQString("显示采样窗口"), this);
    m_samplingWindows->setObjectName(IdName(kSamplingWindows));
    m_samplingWindows->setGeometry(DialogUnits(21, 302, 64, 10));

    auto field = [this](int id, const QRect& place) {
        auto* f = new QLineEdit(this);
        f->setObjectName(IdName(id));
        // These fields only show text from the program, so the user cannot type into them.
        f->setEnabled(false);
        f->setGeometry(place);
        return f;
    };
    m_status = field(kStatus, DialogUnits(37, 225, 134, 12));
    // From just after its label to the 估计 button: " %f 秒" of a run of minutes or hours
    // shows whole, number and unit (the narrower field cut both off).
    m_estimate = field(kEstimateField, DialogUnits(226, 225, 90, 12));

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(IdName(kProgress));
    m_progress->setGeometry(DialogUnits(8, 244, 351, 14));
    m_progress->setTextVisible(false);

    auto button = [this](int id, const char* text, const QRect& place) {
        auto* b = new QPushButton(ToQString(text), this);
        b->setObjectName(IdName(id));
        b->setGeometry(place);
        // Without this every push button in a QDialog may take over as the default when it has the
        // focus, and Enter would press it instead of the start button.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* estimateButton = button(kEstimate, "估计", DialogUnits(319, 226, 30, 12));
    m_start = button(kStart, "开始", DialogUnits(8, 262, 50, 14));
    m_start->setDefault(true);
    QPushButton* advanced = button(kAdvanced, "高级设置", DialogUnits(112, 262, 50, 14));
    QPushButton* help = button(kHelp, "选项说明", DialogUnits(191, 262, 50, 14));
    m_exportButton = button(kExport, "导入Des", DialogUnits(247, 262, 50, 14));
    m_exportButton->hide();
    QPushButton* cancel = button(kCancel, "取消", DialogUnits(307, 263, 50, 14));
    connect(estimateButton, &QPushButton::clicked, this, [this] { OnEstimate(); });
    connect(m_start, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(advanced, &QPushButton::clicked, this, [this] { OnAdvanced(); });
    connect(help, &QPushButton::clicked, this, [this] { OnHelp(); });
    connect(m_exportButton, &QPushButton::clicked, this, [this] { OnExportScene(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

// Gives the controls their ranges and first values, then applies the two opening presets over
// them. Some values set early are therefore replaced: passes go from 2 to 4, the face size from 32
// to 64 and the intensity from 10 to 40. The interval of 4 and the threshold of 20 remain, since
// no preset covers them.
void CRadiositySetting::OnInitDialog()
{
    m_singleFace->setChecked(false);
    m_samplingWindows->setChecked(false);
    m_fiveFaces->setChecked(true);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_passes->setRange(0, 20);
    m_passes->setValue(2);
    m_exposure->setRange(0, 100);
    m_exposure->setValue(10);
    m_face->setCurrentIndex(ComboIndexOf(m_face, "32"));
    m_size->setCurrentIndex(ComboIndexOf(m_size, "128*128"));
    m_interval->setCurrentIndex(ComboIndexOf(m_interval, "4"));
    m_threshold->setRange(0, 100);
    m_threshold->setValue(20);
    m_intensity->setRange(0, 100);
    m_intensity->setValue(10);
    RadiositySettingValues values = ReadControls();
    m_skyColor->SetColor(values.OutdoorRgb());
    for (auto& [id, radio] : m_qualityRadios)
        radio->setChecked(id == kRough);
    // setChecked() does not emit clicked, so checking the radio alone would not apply its preset;
    // the same goes for the time of day below.
    OnQualityPreset(kRough);
    for (auto& [id, radio] : m_timeRadios)
        radio->setChecked(id == kAfternoon);
    OnTimePreset(kAfternoon);
    SetStatus("初始化完毕");
    m_estimate->setText(ToQString("未估计"));
    m_initialised = true;
}

// Takes a snapshot of the controls and the two colour members. Work on the other thread gets such
// a copy and never reads a widget. A preset field is 0 when no radio of its group is checked.
RadiositySettingValues CRadiositySetting::ReadControls() const
{
    RadiositySettingValues values;
    values.sizeText = LumasolvText::FromQString(m_size->currentText());
    values.faceText = LumasolvText::FromQString(m_face->currentText());
    values.intervalText = LumasolvText::FromQString(m_interval->currentText());
    values.passes = m_passes->value();
    values.threshold = m_threshold->value();
    values.intensity = m_intensity->value();
    values.exposure = m_exposure->value();
    values.fiveFaces = m_fiveFaces->isChecked();
    values.samplingWindows = m_samplingWindows->isChecked();
    values.qualityPreset = 0;
    for (const auto& [id, radio] : m_qualityRadios)
        if (radio->isChecked())
            values.qualityPreset = id;
    values.timePreset = 0;
    for (const auto& [id, radio] : m_timeRadios)
        if (radio->isChecked())
            values.timePreset = id;
    for (int i = 0; i < 4; ++i) {
        values.outdoor[i] = m_outdoor[i];
        values.ambient[i] = m_ambient[i];
    }
    return values;
}

// The counterpart of ReadControls(), except that it touches neither the preset radios nor the
// colour button; whoever changes the outdoor colour must update the button as well, as
// OnTimePreset() does.
void CRadiositySetting::WriteControls(const RadiositySettingValues& values)
{
    m_size->setCurrentIndex(ComboIndexOf(m_size, values.sizeText));
    m_face->setCurrentIndex(ComboIndexOf(m_face, values.faceText));
    m_interval->setCurrentIndex(ComboIndexOf(m_interval, values.intervalText));
    m_passes->setValue(values.passes);
    m_threshold->setValue(values.threshold);
    m_intensity->setValue(values.intensity);
    m_exposure->setValue(values.exposure);
    m_fiveFaces->setChecked(values.fiveFaces);
    // Both calls are needed: in an exclusive group the checked radio cannot be unchecked directly,
    // so going to single-face sampling takes effect only when this radio is checked.
    m_singleFace->setChecked(!values.fiveFaces);
    m_samplingWindows->setChecked(values.samplingWindows);
    for (int i = 0; i < 4; ++i) {
        m_outdoor[i] = values.outdoor[i];
        m_ambient[i] = values.ambient[i];
    }
}

void CRadiositySetting::SetStatus(const char* gbk)
{
    m_status->setText(ToQString(gbk));
}

void CRadiositySetting::OnQualityPreset(int id)
{
    // Reading everything first lets the values outside the preset, such as the threshold or the
    // colours, pass through the write unchanged.
    RadiositySettingValues values = ReadControls();
    values.ApplyQualityPreset(id);
    WriteControls(values);
}

void CRadiositySetting::OnTimePreset(int id)
{
    RadiositySettingValues values = ReadControls();
    values.ApplyTimePreset(id);
    WriteControls(values);
    m_skyColor->SetColor(values.OutdoorRgb());
}

void CRadiositySetting::OnSkyColor()
{
    unsigned rgb = m_skyColor->Color();
    // rgb goes in as the current colour and comes back as the chosen one, red in the low byte. Any
    // answer but 1 leaves both the colour and the button as they were.
    if (Lumasolv::HostColorDialog(rgb) == 1) {
        m_outdoor[0] = (rgb & 0xFF) / 255.0f;
        m_outdoor[1] = ((rgb >> 8) & 0xFF) / 255.0f;
        m_outdoor[2] = ((rgb >> 16) & 0xFF) / 255.0f;
        m_outdoor[3] = 1.0f;
        m_skyColor->SetColor(rgb);
    }
    update();
}

void CRadiositySetting::OnAdvanced()
{
    // The window keeps its top-left corner; only its height changes. The height is the
    // one last asked for: the window system reports a new size some time after it.
    // Collapsed, the window ends where the advanced group begins, just below the buttons:
    // 30 % of the height would leave the top of that group, its title and frame line,
    // cut off under them.
    if (m_collapsedHeight == 0)
        m_collapsedHeight = m_windowHeight - DialogUnits(0, 282, 0, 0).y();
    // Both directions use the same amount, so repeated presses do not drift. The full 659 pixels
    // less the 458 above the advanced group make 201: the window goes from 659 to 458 and back.
    m_windowHeight = m_advancedShown ? m_windowHeight - m_collapsedHeight
                                     : m_windowHeight + m_collapsedHeight;
    setFixedSize(width(), m_windowHeight);
    m_advancedShown = !m_advancedShown;
}

void CRadiositySetting::OnHelp()
{
    if (!helpAddress.empty())
        Lumasolv::HostOpenUrl(helpAddress);
}

// Six decimals and the unit, so 14 seconds read " 14.000000 秒". snprintf keeps the text within the
// buffer and always ends it.
std::string CRadiositySetting::EstimateText(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, " %f 秒", seconds);
    return text;
}

void CRadiositySetting::OnEstimate()
{
    // Without both measuring functions the button does nothing. The entry sets them after the
    // dialog is constructed and before it is shown.
    if (!estimate.directLight || !estimate.gathering)
        return;
    const RadiositySettingValues values = ReadControls();
    // Copied so that the posted work needs no pointer to the dialog. The parameter record belongs
    // to the entry's caller, which still waits there after the dialog closes.
    RadiosityTimeEstimate functions = estimate;
    RadiosityLightMapGeneratorParam* param = &m_param;
    // The dialog may be gone by the time the answer comes (Cancel right after 估计): the
    // field is looked for again on the window thread.
    QPointer<QLineEdit> field = m_estimate;
    // Measured on the entry's thread, which owns the scene and GL.
    Lumasolv::HostPostWork(m_entryThread, [values, functions, param, field] {
        const int size = values.LightmapSize();
        // The clones hang under a root made for this measurement alone. Either group may be null
        // and is then left out, so the scene can be a bare root.
        LumasolvSG::ref_ptr<LumasolvSG::SGNode> scene = new LumasolvSG::SGNode;
        if (param->receivers)
            scene->addChild(param->receivers->clone(255));
        if (param->occluders)
            scene->addChild(param->occluders->clone(255));
        // Direct light is counted once and gathering once per pass: with 2 s, 3 s and four passes
        // the estimate is 2 + 4 * 3 = 14 s.
        const double seconds =
            functions.directLight(size, size, values.Threshold(), values.Interval(),
                                  param->light_manager) +
            values.passes * functions.gathering(size, size, values.Threshold(), values.Interval(),
                                                scene.get(), values.HemicubeResolution(),
                                                values.fiveFaces);
        const QString text = ToQString(EstimateText(seconds));
        // Aimed at the application object, which outlives the dialog; the field itself may be
        // deleted before the call is delivered, and the QPointer then reads null.
        QMetaObject::invokeMethod(
            qApp,
            [field, text] {
                if (field) {
                    // Shown from its start: a long number would otherwise scroll its
                    // first digits out of the narrow field.
                    field->setText(text);
                    field->setCursorPosition(0);
                }
            },
            Qt::QueuedConnection);
    });
}

void CRadiositySetting::OnExportScene()
{
    std::string path;
    // Goes on only if the answer is 1; by then path holds the chosen file, and the posted work
    // takes its own copy of it.
    if (Lumasolv::HostSaveFileDialog("LMX", "newfile", 0x2 | 0x4 | 0x8,
                                     "Lumasolv Scene File(.LMX)|*.lmx;*.LMX||", path) != 1)
        return;
    RadiosityLightMapGeneratorParam* param = &m_param;
    // Written on the entry's thread, which owns the scene.
    Lumasolv::HostPostWork(m_entryThread, [param, path] {
        using LumasolvSG::SGNode;
        // The file's root is put together in a fixed order: receivers, two occluder places, then
        // the extra root if there is one. The scene's own nodes are added here, not clones as in
        // the estimate.
        LumasolvSG::ref_ptr<SGNode> root = new SGNode;
        root->addChild(param->receivers);
        if (param->occluders) {
            const auto& children = param->occluders->children;
            // Always two occluder places: empty nodes stand in for missing children.
            for (std::size_t i = children.size(); i < 2; ++i)
                root->addChild(new SGNode);
            for (std::size_t i = 0; i < children.size() && i < 2; ++i)
                root->addChild(children[i]);
        }
        if (param->extra_root)
            root->addChild(param->extra_root);
        LumasolvSG::WriteLMX(path.c_str(), root.get());
    });
}

// Starts a run unless one is already on. The values are copied at the press, so moving a slider
// during the run changes nothing in it.
void CRadiositySetting::OnStart()
{
    if (m_running)
        return;
    const RadiositySettingValues values = ReadControls();
    m_running = true;
    // Cleared here, before the work is posted, and not on the entry's thread: a Cancel pressed
    // while the run still waits for its turn would otherwise be wiped out.
    g_abort = 0;
    m_start->setEnabled(false);
    QProgressBar* bar = m_progress;
    QLineEdit* status = m_status;
    RadiosityLightMapGenerator* generator = &m_generator;
    RadiosityLightMapGeneratorParam* param = &m_param;
    // The run goes to the entry's thread; its end comes back here as a queued call. The
    // dialog is not closed while a run is on, so `this` outlives it.
    const bool posted =
        Lumasolv::HostPostWork(m_entryThread, [this, generator, param, values, bar, status] {
            bool closes = false;
            const HRESULT result =
                RunRadiosityStart(*generator, *param, values, bar, status, closes);
            QMetaObject::invokeMethod(
                this, [this, result, closes] { RunFinished(result, closes); },
                Qt::QueuedConnection);
        });
    // Nothing will call back if the work was not accepted, so the end is reported at once; the
    // start button comes back and the dialog stays open.
    if (!posted)
        RunFinished(E_FAIL, false);
}

// Runs on the window thread after each start, whether it succeeded, failed or could not be posted.
// If neither a Cancel nor closes ends the dialog, it stays open and ready for another start.
void CRadiositySetting::RunFinished(HRESULT result, bool closes)
{
    m_running = false;
    m_result = result;
    m_start->setEnabled(true);
    // A Cancel pressed during the run wins over the run's own end, whatever it was.
    if (m_cancelPending) {
        m_cancelled = true;
        done(kDialogIdCancel);
        return;
    }
    // The OK code says only that the dialog is finished, not that the run succeeded: an empty
    // model list also closes it. The entry therefore looks at the stored result too.
    if (closes)
        done(kDialogIdOk);
}

void CRadiositySetting::OnCancel()
{
    // Set even when no run is on, which does no harm to a later one because OnStart() clears it.
    // With a run on, the window must stay, since the queued end of that run still uses this
    // dialog.
    g_abort = 1;
    if (m_running) {
        // The computation stops at its next look at the flag; the dialog ends once the
        // run has returned (RunFinished).
        m_cancelPending = true;
        return;
    }
    m_cancelled = true;
    done(kDialogIdCancel);
}
