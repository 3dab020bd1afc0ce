#pragma once
// The settings dialog the library's entry shows ("Lumasolv参数设置"): light-map size,
// sampling, passes, outdoor light and exposure, the start of a computation and its
// progress, Cancel.
//
// Threads. The entry runs on the program's render thread, which owns GL and the scene;
// the dialog is a widget of the window thread. The entry asks the window thread to run
// the dialog modally (Host.h runDialog) and blocks in a serving wait meanwhile. The start
// button reads the controls on the window thread and posts the run back to the entry's
// thread, where it is served inside that wait; the run's progress object hands its
// values to the dialog's widgets as queued calls and serves the entry's thread's queue
// (the message pump inside the computation), so the view's thread and the dialog stay
// responsive and Cancel reaches g_abort while a run goes on. The run's end is handed
// back to the window thread, which only then closes the dialog: the dialog outlives
// every run, so the progress object may address its widgets.
//
// The estimate and the scene export also run on the entry's thread (they read the scene
// and may render); their answers come back to the window thread.
//
// RadiositySettingValues holds what the controls show, apart from the widgets: the
// presets and the copy into the record are computed on it, and the entry runs a start
// answered by a test script (no widget) with the values on open.
#include <QDialog>
#include <QPushButton>
#include <functional>
#include <memory>
#include <string>

#include "radiosity/interface/RadiosityParam.h"

class QComboBox;
class QSlider;
class QRadioButton;
class QCheckBox;
class QLineEdit;
class QProgressBar;
class QLabel;
class RadiosityLightMapGenerator;

// Control ids of the dialog, also the widgets' object names.
namespace RadiositySettingIds {
constexpr int kProgress = 1001, kPasses = 1002, kSize = 1005, kFaceSize = 1006,
              kThreshold = 1007, kInterval = 1008, kStart = 1009, kIntensity = 1013,
              kExposure = 1014, kFiveFaces = 3000, kSingleFace = 3001, kSkyColor = 3005,
              kAdvanced = 3006, kHelp = 3008, kSamplingWindows = 3009, kFastest = 3010,
              kMedium = 3011, kGood = 3012, kBest = 3013, kExport = 3014, kRough = 3015,
              kEstimateField = 3018, kEstimate = 3019, kStatus = 3020, kMorning = 3021,
              kAfternoon = 3022, kEvening = 3023, kNight = 3024, kCancel = 2;
} // namespace RadiositySettingIds

// What the controls show. Texts are the combo boxes' selected items (GBK).
struct RadiositySettingValues {
    std::string sizeText = "128*128";   // 1005
    std::string faceText = "32";        // 1006
    std::string intervalText = "4";     // 1008
    int passes = 2;                     // trackbar 1002, 0..20
    int threshold = 20;                 // trackbar 1007, 0..100
    int intensity = 10;                 // trackbar 1013, 0..100
    int exposure = 10;                  // trackbar 1014, 0..100
    bool fiveFaces = true;              // radio 3000 (else 3001)
    bool samplingWindows = false;       // check box 3009
    int qualityPreset = 0;              // the checked quality radio (0: none)
    int timePreset = 0;                 // the checked time-of-day radio
    float outdoor[4] = {1, 1, 1, 1};    // copied into sky_color
    float ambient[4] = {0.3f, 0.3f, 0.3f, 0.3f};

    // The values of a dialog just opened: its initial settings, then "粗糙" and "午后".
    static RadiositySettingValues OnOpen();
    // Quality radios 3010, 3015, 3011, 3012, 3013; other ids change nothing.
    void ApplyQualityPreset(int id);
    // Time-of-day radios 3021 .. 3024; other ids change nothing.
    void ApplyTimePreset(int id);

    int LightmapSize() const;       // "1024*1024" 1024 … "64*64" 64, else 0
    int HemicubeResolution() const; // the face text as a number
    int Interval() const;           // "8", "4", "2", "1", else 0
    float Threshold() const { return threshold / 100.0f; }
    float Intensity() const { return intensity * 0.6f; }
    float Exposure() const { return exposure / 100.0f; }
    // The progress total of a run: size × passes × k, k by the interval.
    int ProgressTotal() const;
    // The outdoor colour as a Windows RGB value (each component × 255).
    unsigned OutdoorRgb() const;
    // Every field of the record that the start button writes; `progress` is borrowed.
    void CopyInto(RadiosityLightMapGeneratorParam& param, updateprocessfunctor* progress) const;
};

// The outdoor-colour button: paints itself in one Windows RGB colour (0x00BBGGRR).
class COLOR_CBUTTON : public QPushButton {
public:
    explicit COLOR_CBUTTON(QWidget* parent = nullptr);
    void SetColor(unsigned rgb);
    unsigned Color() const { return m_rgb; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    unsigned m_rgb = 0;
};

// The progress object of one run. Its calls come on the entry's thread inside the
// computation: they store the count, hand the bar's position and the status text to the
// window thread's widgets (queued; null widgets for a run without a dialog) and serve
// the entry's thread's queue. The widgets are borrowed from the dialog, which outlives
// the run.
class updateprocessbar : public updateprocessfunctor {
public:
    updateprocessbar(QProgressBar* bar, QLineEdit* status, int total);
    void Step(int n) override;
    void SetFraction(float f) override;
    void SetText(std::string text) override;
    void SetValue(int v) override { m_value = v; }

    int Total() const { return m_total; }
    int Current() const { return m_current; }
    int Position() const;

private:
    void ShowPosition();

    int m_value = 0;
    QProgressBar* m_bar;
    QLineEdit* m_status;
    int m_total;
    int m_current = 0;
};

// One press of the start button, on the entry's thread: clears g_abort, collects and
// packs the models, copies `values` into the record with a new progress object over the
// widgets (null without a dialog) and computes. `closes` tells whether the dialog ends
// (with IDOK) after it; the result is the run's. The record's progress is cleared again
// before the return (the object goes with the run).
HRESULT RunRadiosityStart(RadiosityLightMapGenerator& generator,
                          RadiosityLightMapGeneratorParam& param,
                          const RadiositySettingValues& values, QProgressBar* bar,
                          QLineEdit* status, bool& closes);

// The estimate's measuring functions (the time-estimate module's, handed in by whoever
// makes the dialog). Without them the estimate field keeps "未估计".
struct RadiosityTimeEstimate {
    std::function<double(int width, int height, float threshold, int interval,
                         CLightSourceManager* lights)>
        directLight;
    std::function<double(int width, int height, float threshold, int interval,
                         LumasolvSG::SGNode* scene, int hemicubeResolution, bool exactHemicube)>
        gathering;
};

// The dialog. Made, run and destroyed on the window thread; `entryThread` is the
// thread the entry runs on, which owns the generator and the record.
class CRadiositySetting : public QDialog {
public:
    CRadiositySetting(RadiosityLightMapGenerator& generator, RadiosityLightMapGeneratorParam& param,
                      unsigned long entryThread, QWidget* parent = nullptr);
    ~CRadiositySetting() override;

    // The result of the last run (E_FAIL before any).
    HRESULT Result() const { return m_result; }
    // Whether Cancel ended the dialog (also when it was pressed during a run that then
    // succeeded: a cancelled dialog never reports success).
    bool Cancelled() const { return m_cancelled; }
    bool Running() const { return m_running; }
    RadiositySettingValues Values() const { return ReadControls(); }
    bool AdvancedShown() const { return m_advancedShown; }
    // The height the window was last given (the window system follows a little later).
    int WindowHeight() const { return m_windowHeight; }

    void OnStart();
    void OnCancel();
    void OnSkyColor();
    void OnAdvanced();
    void OnHelp();
    void OnEstimate();
    void OnQualityPreset(int id);
    void OnTimePreset(int id);
    void OnExportScene();

    RadiosityTimeEstimate estimate;
    // The help page's address (http or https), opened by "选项说明".
    std::string helpAddress;

    // The estimate field's text for a number of seconds: " %f 秒".
    static std::string EstimateText(double seconds);

protected:
    void reject() override { OnCancel(); }

private:
    void Build();
    void OnInitDialog();
    RadiositySettingValues ReadControls() const;
    void WriteControls(const RadiositySettingValues& values);
    void SetStatus(const char* gbk);
    void RunFinished(HRESULT result, bool closes);

    RadiosityLightMapGenerator& m_generator;
    RadiosityLightMapGeneratorParam& m_param;
    unsigned long m_entryThread;
    HRESULT m_result = E_FAIL;
    float m_outdoor[4] = {1, 1, 1, 1};
    float m_ambient[4] = {0.3f, 0.3f, 0.3f, 0.3f};
    int m_collapsedHeight = 0;
    int m_windowHeight = 0;
    bool m_advancedShown = true;
    bool m_initialised = false;
    bool m_running = false;
    bool m_cancelPending = false;
    bool m_cancelled = false;

    QLabel* m_banner = nullptr;
    QComboBox* m_size = nullptr;
    QComboBox* m_face = nullptr;
    QComboBox* m_interval = nullptr;
    QSlider* m_passes = nullptr;
    QSlider* m_intensity = nullptr;
    QSlider* m_exposure = nullptr;
    QSlider* m_threshold = nullptr;
    COLOR_CBUTTON* m_skyColor = nullptr;
    QRadioButton* m_fiveFaces = nullptr;
    QRadioButton* m_singleFace = nullptr;
    QCheckBox* m_samplingWindows = nullptr;
    QLineEdit* m_status = nullptr;
    QLineEdit* m_estimate = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_exportButton = nullptr;
    std::vector<std::pair<int, QRadioButton*>> m_qualityRadios;
    std::vector<std::pair<int, QRadioButton*>> m_timeRadios;
};

// The library's one export: the generator over the record, the dialog modally on the
// window thread, 0 only when the dialog ended with IDOK after a successful run.
HRESULT generateradiosity(RadiosityLightMapGeneratorParam& param,
                          std::vector<RadCallBack*>& callbacks);
