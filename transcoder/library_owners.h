// RAII owners of the transcoder's own library objects (output files, FIFOs, bitstream
// filters, plain files), beside the shared ones.
#pragma once

#include <cstdio>
#include <memory>

#include "codecs/codec_libraries.h"
#include "codecs/library_owners.h"
#include "transcoder/output_file_io.h"

namespace vellasto {

struct OutputContextDeleter {
    // The file under the context, unless the format needs none. Freeing the context closes
    // it and deletes it when it is still empty.
    mutable std::unique_ptr<OutputFileIO> io;
    void operator()(AVFormatContext* context) const;
};
struct FormatContextDeleter {
    void operator()(AVFormatContext* context) const;  // avformat_free_context (no I/O)
};
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct FifoDeleter {
    void operator()(AVFifo* f) const { ff::av_fifo_freep2(&f); }
};
struct BsfDeleter {
    void operator()(AVBSFContext* b) const { ff::av_bsf_free(&b); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
using FifoPtr = std::unique_ptr<AVFifo, FifoDeleter>;
using BsfPtr = std::unique_ptr<AVBSFContext, BsfDeleter>;

}  // namespace vellasto
