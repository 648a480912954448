// The profiles' settings model as the batch driver's OutputFormatChoice.
#pragma once

#include "app/core/batch_engine.h"
#include "profiles/settings_model.h"

namespace vellasto {

// Passes each question on to the settings model when it is asked and keeps no copy, so an answer
// follows the model's current state.
class ProfileFormatChoice : public OutputFormatChoice {
public:
    explicit ProfileFormatChoice(const SettingsModel& model) : model_(model) {}

    std::string OutputExt() const override { return model_.OutputExt(); }
    std::string ReadFrameRate() const override { return model_.ReadFrameRate(); }
    void ApplyFormatOptions(TOutputOptions& options, const SourcePicture& source) const override {
        model_.ApplyFormatOptions(options, source.Width, source.Height, source.AspectNum,
                                  source.AspectDen);
    }
    int AspectRatioIndex() const override { return model_.ComboAspectRatio.ItemIndex(); }
    bool IsModernFormat() const override {
        const TheAVCodec* row = model_.CurrentFormat();
        // No current format counts as not modern.
        return row != nullptr && row->Rule == OptionRule::Modern;
    }

private:
    // Borrowed, not owned: the model must outlive this object.
    const SettingsModel& model_;
};

}  // namespace vellasto
