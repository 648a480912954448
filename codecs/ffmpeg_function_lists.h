// The library functions the project calls, one list per library, in the order in
// which they are resolved. Each entry becomes a table slot typed from the header's
// own declaration. The first entry of every list reports the library's version.
#pragma once

// The lists keep their hand-made columns: clang-format cannot lay out macro arguments.
// clang-format off

#define VELLASTO_AVUTIL_FUNCTIONS(X)                                                            \
    X(avutil_version) X(av_version_info) X(av_log_set_callback) X(av_log_default_callback)      \
    X(av_log_get_level) X(av_log_set_level) X(av_log_set_flags) X(av_log_get_flags) X(av_log)   \
    X(av_vlog) X(av_log_format_line2) X(av_strlcpy) X(av_strstart) X(av_stristart)              \
    X(av_strcasecmp) X(av_strncasecmp) X(av_strerror) X(av_reduce) X(av_gcd) X(av_rescale)      \
    X(av_rescale_rnd) X(av_rescale_q) X(av_rescale_q_rnd) X(av_compare_ts) X(av_d2q)            \
    X(av_mul_q) X(av_div_q) X(av_add_q) X(av_sub_q) X(av_find_nearest_q_idx) X(av_malloc)       \
    X(av_mallocz) X(av_realloc) X(av_free) X(av_freep) X(av_strdup) X(av_fast_malloc)           \
    X(av_fifo_alloc2) X(av_fifo_freep2) X(av_fifo_write) X(av_fifo_read) X(av_fifo_peek)        \
    X(av_fifo_can_read) X(av_fifo_can_write) X(av_fifo_grow2) X(av_fifo_drain2)                 \
    X(av_fifo_reset2) X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) X(av_frame_ref)      \
    X(av_frame_clone) X(av_frame_get_buffer) X(av_frame_make_writable) X(av_frame_copy_props)   \
    X(av_frame_copy) X(av_samples_get_buffer_size) X(av_samples_alloc) X(av_samples_fill_arrays) \
    X(av_samples_set_silence) X(av_samples_copy) X(av_get_bytes_per_sample)                     \
    X(av_get_sample_fmt_name) X(av_get_sample_fmt) X(av_sample_fmt_is_planar)                   \
    X(av_get_packed_sample_fmt) X(av_get_pix_fmt) X(av_get_pix_fmt_name) X(av_pix_fmt_desc_get) \
    X(av_get_media_type_string) X(av_get_picture_type_char) X(av_image_alloc)                   \
    X(av_image_fill_arrays) X(av_image_get_buffer_size) X(av_image_copy)                        \
    X(av_image_copy_plane) X(av_image_fill_linesizes) X(av_image_check_size)                    \
    X(av_parse_video_size) X(av_parse_video_rate) X(av_parse_time) X(av_parse_color)            \
    X(av_dict_set) X(av_dict_set_int) X(av_dict_get) X(av_dict_free) X(av_dict_copy)            \
    X(av_dict_count) X(av_opt_set) X(av_opt_set_int) X(av_opt_set_double) X(av_opt_set_q)       \
    X(av_opt_get) X(av_opt_get_int) X(av_opt_find) X(av_opt_find2) X(av_opt_set_defaults)       \
    X(av_opt_set_dict) X(av_opt_next) X(av_opt_child_class_iterate) X(av_gettime)               \
    X(av_gettime_relative) X(av_usleep) X(av_channel_layout_default)                            \
    X(av_channel_layout_uninit) X(av_channel_layout_copy) X(av_channel_layout_describe)         \
    X(av_channel_layout_compare) X(av_channel_layout_from_mask) X(av_buffer_ref)                 \
    X(av_buffer_unref) X(av_get_time_base_q)

// Each list is expanded with three different macros for X: once to declare the members of the
// function table, once to build the slot array of names and addresses, and once to define the ff::
// references. Adding a function therefore means adding one entry here and nothing else, provided
// the included headers declare it, since its type comes from decltype. This list has 13 entries,
// so kSwResampleSlotsCount becomes 13. A name listed twice does not compile, because the table
// would get two members of the same name.
#define VELLASTO_SWRESAMPLE_FUNCTIONS(X)                                                        \
    X(swresample_version) X(swr_alloc) X(swr_alloc_set_opts2) X(swr_init) X(swr_is_initialized) \
    X(swr_free) X(swr_close) X(swr_convert) X(swr_set_compensation) X(swr_get_delay)            \
    X(swr_next_pts) X(swr_get_out_samples) X(swr_get_class)

// Every entry is required. If the installed library lacks just one of these symbols, BindLibrary
// fails with the name of that function, and LoadCodecLibraries then unbinds all the libraries,
// even if the program would not have called it. So list only functions that are really used and
// that the library exports; a macro or an inline function from the headers has no symbol to find.
// Calls to avcodec_open2 and avcodec_free_context made through this table still need CodecLock, as
// the table adds no locking of its own.
#define VELLASTO_AVCODEC_FUNCTIONS(X)                                                           \
    X(avcodec_version) X(avcodec_find_encoder) X(avcodec_find_decoder)                          \
    X(avcodec_find_encoder_by_name) X(avcodec_find_decoder_by_name) X(avcodec_alloc_context3)   \
    X(avcodec_free_context) X(avcodec_open2) X(avcodec_close) X(avcodec_get_class)              \
    X(avcodec_parameters_alloc) X(avcodec_parameters_free) X(avcodec_parameters_copy)           \
    X(avcodec_parameters_to_context) X(avcodec_parameters_from_context) X(avcodec_send_packet)  \
    X(avcodec_receive_frame) X(avcodec_send_frame) X(avcodec_receive_packet)                    \
    X(avcodec_flush_buffers) X(avcodec_decode_subtitle2) X(avcodec_encode_subtitle)             \
    X(avsubtitle_free) X(avcodec_string) X(avcodec_get_name) X(avcodec_descriptor_get)          \
    X(avcodec_descriptor_get_by_name) X(av_codec_iterate) X(av_codec_is_encoder)                \
    X(av_codec_is_decoder) X(av_get_audio_frame_duration) X(av_get_bits_per_sample)             \
    X(av_get_exact_bits_per_sample) X(av_packet_alloc) X(av_packet_free) X(av_packet_ref)       \
    X(av_packet_unref) X(av_packet_clone) X(av_packet_move_ref) X(av_packet_copy_props)         \
    X(av_packet_rescale_ts) X(av_packet_make_refcounted) X(av_packet_make_writable)             \
    X(av_new_packet) X(av_grow_packet) X(av_shrink_packet) X(av_packet_from_data)               \
    X(av_bsf_get_by_name) X(av_bsf_alloc) X(av_bsf_init) X(av_bsf_send_packet)                  \
    X(av_bsf_receive_packet) X(av_bsf_free) X(av_parser_init) X(av_parser_parse2)               \
    X(av_parser_close)                                                                          \
    X(av_packet_get_side_data)

// An entry belongs in the list of the library that exports it, whatever its prefix suggests:
// av_codec_get_id, av_codec_get_tag and av_guess_codec come from libavformat, not libavcodec.
// dlsym searches the opened library and the libraries it depends on, and libavcodec does not
// depend on libavformat, so these names would not be found through the libavcodec module.
// avformat_find_stream_info opens decoders internally while it probes, which is why it falls under
// CodecLock together with the codec open and close calls.
#define VELLASTO_AVFORMAT_FUNCTIONS(X)                                                          \
    X(avformat_version) X(avformat_alloc_context) X(avformat_free_context)                      \
    X(avformat_open_input) X(avformat_close_input) X(avformat_find_stream_info)                 \
    X(avformat_alloc_output_context2) X(avformat_new_stream) X(avformat_write_header)           \
    X(avformat_init_output) X(av_write_trailer) X(av_interleaved_write_frame) X(av_write_frame) \
    X(av_read_frame) X(av_seek_frame) X(avformat_seek_file) X(av_find_input_format)             \
    X(av_guess_format) X(av_guess_codec) X(av_guess_frame_rate) X(av_guess_sample_aspect_ratio) \
    X(av_filename_number_test) X(av_get_frame_filename) X(av_match_ext) X(avio_open)            \
    X(avio_open2) X(avio_close) X(avio_closep) X(avio_size) X(avio_flush) X(avio_check)         \
    X(avio_seek) X(avio_read) X(avio_alloc_context) X(avio_context_free) X(av_dump_format)      \
    X(av_sdp_create) X(av_find_best_stream) X(av_codec_get_id) X(av_codec_get_tag)              \
    X(av_codec_get_tag2) X(avformat_query_codec) X(av_pkt_dump_log2) X(av_demuxer_iterate)      \
    X(av_muxer_iterate) X(av_new_program) X(av_program_add_stream_index) X(avformat_get_class)  \
    X(avformat_match_stream_specifier) X(av_stream_get_parser)                                  \
    X(av_probe_input_buffer2)                                                                   \
    X(av_stream_new_side_data)

// The version function must stay first, because BindLibrary calls slot 0 as a function that takes
// no arguments and returns unsigned, and compares the major number in the result with the one from
// the headers. With another function in that place, the call would go through the wrong type. The
// order of the remaining entries decides only which missing symbol is reported first. This module
// is bound last, so a symbol missing here also undoes the four libraries bound before it.
#define VELLASTO_SWSCALE_FUNCTIONS(X)                                                           \
    X(swscale_version) X(sws_getContext) X(sws_getCachedContext) X(sws_scale)                   \
    X(sws_freeContext) X(sws_isSupportedInput) X(sws_isSupportedOutput)
// clang-format on
