// The generic path for option names the option table does not know: codec, container and
// scaler options of the libraries, set by name on the option-holding objects of Reset and
// copied onto the real objects when inputs, outputs and streams are created.
#include <algorithm>
#include <cctype>

#include "codecs/library_log_levels.h"
#include "transcoder/custom_ffmpeg.h"
#include "transcoder/options/legacy_option_names.h"

namespace vellasto {

namespace {

std::string Trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

// Media kinds in lookup order with the option flag that marks options of that kind.
struct KindFlag {
    AVMediaType kind;
    int flag;
};
constexpr KindFlag kKindFlags[] = {
    {AVMEDIA_TYPE_VIDEO, AV_OPT_FLAG_VIDEO_PARAM},
    {AVMEDIA_TYPE_AUDIO, AV_OPT_FLAG_AUDIO_PARAM},
    {AVMEDIA_TYPE_DATA, 0},
    {AVMEDIA_TYPE_SUBTITLE, AV_OPT_FLAG_SUBTITLE_PARAM},
    {AVMEDIA_TYPE_ATTACHMENT, 0},
};

// Sets name on the generic objects (steps of the old library lookup); returns the option's
// own name, or empty when nothing took it.
std::string SetOnGenericObjects(TCustomFFmpeg& t, const std::string& name,
                                const std::string& value) {
    std::string setName;
    AVCodecContext* video = t.FCodecOpts[AVMEDIA_TYPE_VIDEO].get();
    bool found = false;
    int result = -1;
    for (const auto& kf : kKindFlags) {
        const AVOption* option = ff::av_opt_find(video, name.c_str(), nullptr, kf.flag, 0);
        if (!option) continue;
        found = true;
        result = ff::av_opt_set(t.FCodecOpts[kf.kind].get(), name.c_str(), value.c_str(), 0);
        setName = option->name;
    }
    if (found && result >= 0) return setName;

    if (t.FFormatOpts && ff::av_opt_set(t.FFormatOpts.get(), name.c_str(), value.c_str(), 0) >= 0) {
        const AVOption* option = ff::av_opt_find(t.FFormatOpts.get(), name.c_str(), nullptr, 0, 0);
        return option ? option->name : name;
    }
    if (t.FSwsOpts && ff::av_opt_set(t.FSwsOpts.get(), name.c_str(), value.c_str(), 0) >= 0) {
        const AVOption* option = ff::av_opt_find(t.FSwsOpts.get(), name.c_str(), nullptr, 0, 0);
        return option ? option->name : name;
    }

    // "vb" reaches "b", "abt" reaches "bt", "sfoo" reaches the subtitle "foo".
    if (name.size() > 1) {
        AVMediaType kind = AVMEDIA_TYPE_UNKNOWN;
        if (name[0] == 'a') kind = AVMEDIA_TYPE_AUDIO;
        if (name[0] == 'v') kind = AVMEDIA_TYPE_VIDEO;
        if (name[0] == 's') kind = AVMEDIA_TYPE_SUBTITLE;
        if (kind != AVMEDIA_TYPE_UNKNOWN) {
            const std::string rest = name.substr(1);
            AVCodecContext* target = t.FCodecOpts[kind].get();
            const AVOption* option = ff::av_opt_find(target, rest.c_str(), nullptr, 0, 0);
            if (option && ff::av_opt_set(target, rest.c_str(), value.c_str(), 0) >= 0)
                return option->name;
        }
    }
    return {};
}

// Options private to one codec or container (x264's "crf", the MPEG muxer's "muxrate"):
// the generic objects cannot hold them, so they are kept as text for the real objects.
std::string KeepPrivateOption(const AVClass* libraryClass, std::vector<TPrivateOption>& list,
                              const std::string& name, const std::string& value) {
    const AVClass* cls = libraryClass;
    const AVOption* option = ff::av_opt_find(&cls, name.c_str(), nullptr, 0,
                                             AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ);
    if (!option) return {};
    list.push_back(TPrivateOption{name, value, option->flags});
    return option->name;
}

}  // namespace

bool TCustomFFmpeg::SetNamedOption(const std::string& Name, const std::string& Value) {
    if (Trimmed(Name).empty() || Trimmed(Value).empty()) return false;
    if (!FCodecOpts[AVMEDIA_TYPE_VIDEO] || !FFormatOpts) return false;  // no Reset yet

    std::string setName = SetOnGenericObjects(*this, Name, Value);
    std::string name = Name, value = Value;
    if (setName.empty() && CurrentOptionName(Name, Value, name, value))
        setName = SetOnGenericObjects(*this, name, value);
    if (setName.empty())
        setName = KeepPrivateOption(ff::avcodec_get_class(), FCodecPrivateOpts, name, value);
    if (setName.empty())
        setName = KeepPrivateOption(ff::avformat_get_class(), FFormatPrivateOpts, name, value);
    if (setName.empty()) return false;

    FOptNames.push_back(setName);

    if (FCodecOpts[AVMEDIA_TYPE_VIDEO]->debug != 0 || FFormatOpts->debug != 0) {
        SetLibraryLogLevel(2);
        FVerbose = 2;
    }
    return true;
}

void TCustomFFmpeg::SetNamedOptionText(const std::string& Name, const std::string& Value) {
    SetNamedOption(Name, Value);
}

void TCustomFFmpeg::SetNamedOptionInt(const std::string& Name, int Value) {
    SetNamedOption(Name, std::to_string(Value));
}

void TCustomFFmpeg::CopyNamedOptions(void* Target, void* Source, int Flags) {
    if (!Target || !Source) return;
    for (const std::string& name : FOptNames) {
        const AVOption* option = ff::av_opt_find(Source, name.c_str(), nullptr, 0, 0);
        if (!option || (option->flags & Flags) != Flags) continue;
        uint8_t* text = nullptr;
        if (ff::av_opt_get(Source, name.c_str(), 0, &text) < 0 || !text) continue;
        ff::av_opt_set(Target, name.c_str(), reinterpret_cast<const char*>(text), 0);
        ff::av_free(text);
    }
}

void TCustomFFmpeg::ApplyPrivateOptions(void* Target, const std::vector<TPrivateOption>& Options,
                                        int Flags) {
    if (!Target) return;
    for (const auto& option : Options) {
        if ((option.Flags & Flags) != Flags) continue;
        if (!ff::av_opt_find(Target, option.Name.c_str(), nullptr, 0, 0)) continue;
        ff::av_opt_set(Target, option.Name.c_str(), option.Value.c_str(), 0);
    }
}

}  // namespace vellasto
