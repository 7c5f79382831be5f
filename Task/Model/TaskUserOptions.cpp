// The framework's user options: the preferences a task registers with the plug-in manager's
// option registry the first time the host sets up its menu. Which of them appear depends on the
// active style's answers and on whether the task lives in the standalone application.
#include <Task/Model/Task.h>

#include <iterator>

#include <tq/hresult.h>

#include <PluginInterface/UserOption.h>
#include <Task/Core/Language.h>
#include <Task/Styles/EStyle.h>
#include <Task/Plugins/PluginManager.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// The identity of the framework's settings, the owner of every option here.
TQ_DEFINE_GUID(kFrameworkSettingsOwner, "47C113E0-7FF0-4EE6-8E9B-9F6FDA3C5D8A");
// The style feature of view updates while running.
TQ_DEFINE_GUID(kUpdateRateFeature, "2340E2D7-C93E-463E-A384-0CF40DD0A1F4");

// The task's feature of run configurations.
constexpr uint32_t kRunConfigurationFeature = 3;

enum class Shown {
    WelcomePage,            // the style has a welcome page
    PromptBeforeDeletion,   // the style asks before deleting logs
    ApplicationStandalone,  // an application style, in the standalone application
    RunConfiguration,       // the task has feature 3
    ApplicationUpdateRate,  // an application style with the update-rate feature
    Standalone,             // in the standalone application
};

enum OptionType : ULONG { kWholeNumber = 0, kNumber = 1, kChoice = 3 };

constexpr UINT kNoYes[] = {383, 384};
constexpr UINT kRunConfigurations[] = {637, 638, 639};
constexpr UINT kViewUpdates[] = {561, 562, 563};
constexpr double kLargestWhole = 2147483647.0;

struct OptionRow {
    const char16_t* key;
    Shown shown;
    ULONG type;
    const UINT* choices;
    size_t choiceCount;
    double value;
    bool ranged;
    double low;
    double high;
    UINT category;
    UINT group;  // 0: none
    UINT label;
    UINT description;
};

#define VXW_CHOICES(list) list, std::size(list)
#define VXW_NO_CHOICES nullptr, 0

// In registration order.
const OptionRow kOptionRows[] = {
    {u"vxwShowWelcomeDlg", Shown::WelcomePage, kChoice, VXW_CHOICES(kNoYes), 1, false, 0, 0, 378, 381, 382, 385},
    {u"vxwPromptDeleteLogs", Shown::PromptBeforeDeletion, kChoice, VXW_CHOICES(kNoYes), 1, false, 0, 0, 378, 381, 443,
     444},
    {u"vxwPersistDataWithProject", Shown::ApplicationStandalone, kChoice, VXW_CHOICES(kNoYes), 0, false, 0, 0, 378, 381,
     438, 439},
    {u"vxwRunProjectOnLoad", Shown::ApplicationStandalone, kChoice, VXW_CHOICES(kNoYes), 1, false, 0, 0, 378, 381, 475,
     476},
    {u"vxwDefaultRunConfiguration", Shown::RunConfiguration, kChoice, VXW_CHOICES(kRunConfigurations), 2, false, 0, 0,
     387, 635, 636, 640},
    {u"vxwDefaultRunConfigurationIterations", Shown::RunConfiguration, kWholeNumber, VXW_NO_CHOICES, 1, true, 1.0,
     100000.0, 387, 635, 641, 642},
    {u"vxwDefaultRunConfigurationSeconds", Shown::RunConfiguration, kNumber, VXW_NO_CHOICES, 30, true, 0.0,
     kLargestWhole, 387, 635, 643, 644},
    {u"vxwViewUIUpdates", Shown::ApplicationUpdateRate, kChoice, VXW_CHOICES(kViewUpdates), 1, false, 0, 0, 387, 0, 390,
     391},
    {u"vxwUIUpdateRate", Shown::ApplicationUpdateRate, kWholeNumber, VXW_NO_CHOICES, 80, true, 0.0, kLargestWhole, 387,
     0, 433, 434},
    {u"vxwNumAllowedMissedPeriods", Shown::ApplicationUpdateRate, kWholeNumber, VXW_NO_CHOICES, 5, true, 0.0,
     kLargestWhole, 387, 0, 435, 436},
    {u"vxwAutoSelectReplacementData", Shown::Standalone, kChoice, VXW_CHOICES(kNoYes), 0, false, 0, 0, 387, 379, 353,
     392},
    {u"vxwAutoConfigInputs", Shown::Standalone, kChoice, VXW_CHOICES(kNoYes), 1, false, 0, 0, 387, 379, 393, 394},
    {u"vxwPaletteLargeIcons", Shown::Standalone, kChoice, VXW_CHOICES(kNoYes), 0, false, 0, 0, 378, 395, 396, 397},
    {u"vxwAutoCloseSubPalettes", Shown::Standalone, kChoice, VXW_CHOICES(kNoYes), 1, false, 0, 0, 378, 395, 398, 399},
    {u"vxwDockParametersView", Shown::Standalone, kChoice, VXW_CHOICES(kNoYes), 1, false, 0, 0, 378, 381, 400, 401},
    {u"vxwSequenceShowAllData", Shown::Standalone, kChoice, VXW_CHOICES(kNoYes), 1, false, 0, 0, 378, 402, 403, 404},
    {u"vxwSequenceShowLargeIcons", Shown::Standalone, kChoice, VXW_CHOICES(kNoYes), 1, false, 0, 0, 378, 402, 405, 406},
    // Its default also depends on the style (below).
    {u"vxwLaunchWithLastSavedProject", Shown::Standalone, kChoice, VXW_CHOICES(kNoYes), 1, false, 0, 0, 378, 381, 679,
     680},
};

#undef VXW_CHOICES
#undef VXW_NO_CHOICES

// The style or one of its sub-styles lacks the feature.
bool LacksFeature(CvxwEStyle* style, const GUID& feature)
{
    if (style->QueryStyleFeature(feature) == S_FALSE)
        return true;
    for (CvxwEStyle* sub : style->m_SubStyles)
        if (sub && LacksFeature(sub, feature))
            return true;
    return false;
}

}  // namespace

void CvxwTask::RegisterUserOptions()
{
    if (m_UserOptionsRegistered.load(std::memory_order_acquire))
        return;
    bool hasSite = false;
    {
        CtqSingleLock lock(m_HostLock);
        hasSite = static_cast<bool>(m_ServerSite);
    }
    const CtqComPtr<CvxwEStyle> style = GetActiveStyle();
    if (!hasSite || !style)
        return;
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return;

    // The application query is asked once for the rows that need it with the standalone test and
    // once more for the update rows; the standalone test once per row.
    int applicationStandalone = -1;
    int applicationUpdateRate = -1;
    for (const OptionRow& row : kOptionRows) {
        bool shown = false;
        switch (row.shown) {
        case Shown::WelcomePage: {
            vxwMsgInfo info{};
            info.cbSize = sizeof(vxwMsgInfo);
            info.severity = 1;
            shown = style->QueryWelcomePage(&info) == S_OK;
            vxwClearMsgInfo(&info);
            break;
        }
        case Shown::PromptBeforeDeletion:
            shown = style->QueryPromptBeforeDeletingLogs() == S_OK;
            break;
        case Shown::ApplicationStandalone:
            if (applicationStandalone < 0)
                applicationStandalone = style->QueryApplicationStyle() != 0 ? 1 : 0;
            shown = applicationStandalone == 1 && BelongsToStandaloneApp();
            break;
        case Shown::RunConfiguration:
            shown = HasFeature(kRunConfigurationFeature);
            break;
        case Shown::ApplicationUpdateRate:
            if (applicationUpdateRate < 0)
                applicationUpdateRate =
                    style->QueryApplicationStyle() != 0 && !LacksFeature(style.get(), kUpdateRateFeature) ? 1 : 0;
            shown = applicationUpdateRate == 1;
            break;
        case Shown::Standalone:
            shown = BelongsToStandaloneApp();
            break;
        }
        if (!shown)
            continue;

        const CtqComPtr<CvxwUserOption> option = vxwCreateUserOption();
        option->m_Category = vxwLoadResourceString(row.category);
        if (row.group != 0)
            option->m_Section = vxwLoadResourceString(row.group);
        option->m_Caption = vxwLoadResourceString(row.label);
        option->m_Name = row.key;
        option->m_Type = row.type;
        option->m_Choices.clear();
        for (size_t i = 0; i < row.choiceCount; ++i)
            option->m_Choices.push_back(vxwLoadResourceString(row.choices[i]));
        option->m_Description = vxwLoadResourceString(row.description);
        option->m_OwnerGuid = kFrameworkSettingsOwner;
        double value = row.value;
        if (tq::wstring(row.key) == u"vxwLaunchWithLastSavedProject")
            value = style->QueryLaunchWithLastSavedProject() == S_FALSE ? 0.0 : 1.0;
        option->m_Value = value;
        if (row.ranged)
            option->SetRange(row.low, row.high);

        CtqComPtr<IvxwUserOption> registered;
        option->QueryInterface(IID_IvxwUserOption, reinterpret_cast<void**>(&registered));
        if (!registered)
            tq::ThrowHr(E_NOINTERFACE);
        IvxwUserOption* one = registered.get();
        manager->RegisterUserOptions(&one, 1);
    }
    m_UserOptionsRegistered.store(true, std::memory_order_release);
}
