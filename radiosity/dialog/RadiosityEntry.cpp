// The library's entry and one press of the start button: the generator over the record,
// the settings dialog on the window thread, the runs it starts on the entry's thread.
#include <chrono>
#include <string>

#include "radiosity/dialog/RadiositySetting.h"
#include "radiosity/gather/TimeEstimate.h"
#include "radiosity/interface/Host.h"
#include "radiosity/pipeline/RadiosityLightMapGenerator.h"
#include "radiosity/unwrap/UVPacker.h"

namespace {

constexpr int kEntryIdOk = 1;

double EntrySecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The values of a start answered by a script: those of a dialog just opened, with the
// quality preset whose radio's word the answer names ("极速" …) chosen first, as a user
// would before pressing start.
RadiositySettingValues ScriptedStartValues(const std::string& answerText)
{
    using namespace RadiositySettingIds;
    struct Word {
        const char* word;
        int id;
    };
    static const Word kWords[] = {
        {"极速", kFastest}, {"粗糙", kRough}, {"中等", kMedium}, {"较好", kGood}, {"最佳", kBest}};
    RadiositySettingValues values = RadiositySettingValues::OnOpen();
    for (const Word& word : kWords)
        if (answerText == word.word)
            values.ApplyQualityPreset(word.id);
    return values;
}

} // namespace

HRESULT RunRadiosityStart(RadiosityLightMapGenerator& generator,
                          RadiosityLightMapGeneratorParam& param,
                          const RadiositySettingValues& values, QProgressBar* bar,
                          QLineEdit* status, bool& closes)
{
    const auto start = std::chrono::steady_clock::now();
    closes = false;
    // The start button cleared the abort flag when it was pressed, on the window thread;
    // a Cancel since then, before this thread came to the run (an estimate may have been
    // measuring for seconds), stops the run before it begins.
    if (g_abort.load()) {
        Lumasolv::Print("计算已取消\n");
        return E_FAIL;
    }
    // Made before the packing so that its status texts reach the dialog as well.
    updateprocessbar progress(bar, status, values.ProgressTotal());
    generator.CollectModels();
    if (generator.GetModels().empty()) {
        Lumasolv::Print("输入模型列表为空\n");
        closes = true;
        return E_FAIL;
    }
    progress.SetText("正在计算光照图纹理坐标");
    const float extent[3] = {2 * param.scene_size, 2 * param.scene_size, 2 * param.scene_size};
    HRESULT hr;
    {
        LumasolvSG::CUVPacker packer(generator.GetModels(), param.lightmap_size, extent, 0, 4.0f, 1, 0.5f,
                         0.7853982f);
        hr = packer.Pack();
    }
    if (hr != S_OK) {
        Lumasolv::Print("packer.Pack()失败");
        closes = true;
        return E_FAIL;
    }
    if (g_abort.load()) {
        generator.ReleaseModels();
        Lumasolv::Print("计算已取消\n");
        return E_FAIL;
    }
    progress.SetText("计算光照图纹理坐标...完成");
    values.CopyInto(param, &progress);
    hr = generator.generate_one_iterate_mult_thread(values.passes);
    // The progress object goes with this run.
    param.progress = nullptr;
    closes = hr == S_OK;
    Lumasolv::Printf("time: %f s", EntrySecondsSince(start));
    return hr;
}

HRESULT generateradiosity(RadiosityLightMapGeneratorParam& param,
                          std::vector<RadCallBack*>& callbacks)
{
    RadiosityLightMapGenerator generator(param);
    generator.SetCallBacks(callbacks);
    const unsigned long entryThread = Lumasolv::HostCurrentThread();
    for (;;) {
        bool shown = false;
        bool cancelled = false;
        HRESULT result = E_FAIL;
        // The dialog on the window thread; this thread serves the runs it posts back.
        std::string scriptText;
        const int code =
            Lumasolv::HostRunDialog("CRadiositySetting", "Lumasolv参数设置", [&] {
                shown = true;
                CRadiositySetting dialog(generator, param, entryThread);
                dialog.helpAddress = Lumasolv::HelpPageAddress();
                dialog.estimate.directLight = &EstimateDirectLightTime;
                dialog.estimate.gathering = &EstimateGatheringTime;
                const int end = dialog.exec();
                result = dialog.Result();
                cancelled = dialog.Cancelled();
                return end;
            },
            &scriptText);
        if (shown) {
            // An estimate or export the dialog posted just before it closed still runs
            // while the record and the generator are there.
            Lumasolv::HostServePending();
            return code == kEntryIdOk && !cancelled && result == S_OK ? S_OK : E_FAIL;
        }
        // Answered without a dialog (a test's script): OK is one press of the start
        // button with the values of a dialog just opened, or of the preset the answer
        // names; a failed run asks again.
        if (code != kEntryIdOk)
            return E_FAIL;
        bool closes = false;
        g_abort = 0; // the scripted press of the start button
        result = RunRadiosityStart(generator, param, ScriptedStartValues(scriptText), nullptr,
                                   nullptr, closes);
        if (closes)
            return result == S_OK ? S_OK : E_FAIL;
    }
}
