"""Tests of the benchmark harness: python3 -m unittest discover -s bench/tests"""

import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from vbench import report  # noqa: E402
from vbench.options import ffmpeg_output_args, parse_show_options  # noqa: E402
from vbench.suites import compare_outputs, extension, ffmpeg_encoders  # noqa: E402
from vbench.tables import load_encoder_names, load_formats, select_formats  # noqa: E402

NAMES = load_encoder_names()


class FormatTableTest(unittest.TestCase):
    def test_every_row_is_well_formed(self):
        rows = load_formats()
        for row in rows:
            with self.subTest(row=row.key):
                # Catalogue names end in their extension; today's formats name a container.
                if row.key not in ("h264", "h265", "av1", "vp9", "lossless"):
                    self.assertRegex(row.name, r"\(\*\.\w+\)$")
                record = row.record
                self.assertIn("AudioCodec", record)
                if "FrameSize" in record:
                    self.assertRegex(record["FrameSize"], r"^\d+x\d+$")
                for number in ("VideoBitrate", "AudioBitrate", "AudioSampleRate",
                               "AudioChannels"):
                    if number in record:
                        self.assertRegex(record[number], r"^\d+$")
                if "FrameRate" in record:
                    float(record["FrameRate"])
                self.assertIn(record["DisableVideo"], ("true", "false"))

    def test_default_set_covers_the_required_formats(self):
        keys = {row.key for row in select_formats(load_formats(), "default")}
        self.assertTrue({"ipod", "avi-xvid", "mpeg2", "flv", "3gp", "wmv", "mp3",
                         "wav"} <= keys)

    @unittest.skipUnless(shutil.which("ffmpeg"), "needs the ffmpeg program")
    def test_every_encoder_reaches_an_encoder_of_the_program(self):
        available = ffmpeg_encoders(shutil.which("ffmpeg"))
        for row in load_formats():
            for field in ("VideoCodec", "AudioCodec"):
                name = row.record.get(field)
                if not name:
                    continue
                with self.subTest(row=row.key, encoder=name):
                    entry = NAMES.get(name)
                    mapped = entry.ffmpeg if entry else name
                    self.assertTrue(mapped in available or (entry and entry.substitute
                                                            in available))


class ShowOptionsTest(unittest.TestCase):
    def test_records_split_where_a_field_repeats(self):
        text = ("movie.rm\n  VideoCodec=mpeg4\n  AudioCodec=libfaac\n  FrameSize=320x240\n\n"
                "clip.rm\n  VideoCodec=mpeg4\n  AudioCodec=libfaac\n  Title=\n")
        records = parse_show_options(text)
        self.assertEqual(2, len(records))
        self.assertEqual("320x240", records[0]["FrameSize"])
        self.assertEqual("", records[1]["Title"])

    def test_lines_without_a_codec_field_are_not_a_record(self):
        self.assertEqual([], parse_show_options("Error: cannot open\nfoo bar\n"))


class FfmpegArgumentsTest(unittest.TestCase):
    def test_device_record(self):
        record = {"FileName": "/o/movie.mp4", "VideoCodec": "mpeg4", "AudioCodec": "libfaac",
                  "FrameSize": "320x240", "VideoBitrate": "512000", "AudioBitrate": "128000",
                  "AudioSampleRate": "44100", "AudioChannels": "-1", "FrameRate": "25",
                  "FrameAspectRatio": "320:240", "AudioVolume": "255",
                  "RecordingTime": "120020", "DisableVideo": "false", "CropTop": "-1",
                  "PadColor": "0", "VideoSyncMethod": "-1", "AudioSyncMethod": "0"}
        args, notes = ffmpeg_output_args(record, NAMES, {"mpeg4", "aac"})
        self.assertEqual(["-c:v", "mpeg4", "-s", "320x240", "-r", "25", "-aspect", "320:240",
                          "-b:v", "512000", "-c:a", "aac", "-b:a", "128000", "-ar", "44100",
                          "-af", "volume=0.99609375", "-t", "120.020"], args)
        self.assertEqual([], notes)

    def test_audio_only_record_drops_the_video_fields(self):
        args, notes = ffmpeg_output_args(
            {"VideoCodec": "", "DisableVideo": "True", "FrameSize": "320x240",
             "AudioCodec": "pcm_s16le", "AudioChannels": "2", "AudioVolume": "256"}, NAMES)
        self.assertEqual(["-vn", "-c:a", "pcm_s16le", "-ac", "2"], args)
        self.assertEqual([], notes)

    def test_missing_encoder_takes_the_substitute_and_says_so(self):
        args, notes = ffmpeg_output_args({"AudioCodec": "libamr_nb"}, NAMES, {"aac"})
        self.assertEqual(["-c:a", "aac"], args)
        self.assertEqual(1, len(notes))

    def test_fields_that_change_the_work_but_have_no_mapping_are_reported(self):
        _, notes = ffmpeg_output_args({"VideoCodec": "mpeg4", "CropTop": "8",
                                       "ExtraOptions": "g=12"}, NAMES)
        self.assertEqual(2, len(notes))


    def test_todays_format_record_maps_its_extra_options_and_timing(self):
        record = {"FileFormat": "mp4", "VideoCodec": "libx264", "AudioCodec": "aac",
                  "FrameRate": "", "VideoSyncMethod": "2", "VideoTag": "hvc1",
                  "ExtraOptions": "preset=medium\\nmovflags=+faststart\\ncrf=23"}
        args, notes = ffmpeg_output_args(record, NAMES, {"libx264", "aac"})
        self.assertEqual(["-f", "mp4", "-c:v", "libx264", "-tag:v", "hvc1", "-fps_mode", "vfr",
                          "-preset:v", "medium", "-movflags", "+faststart", "-crf:v", "23",
                          "-c:a", "aac"], args)
        self.assertEqual([], notes)


class OutputCheckTest(unittest.TestCase):
    def test_differences_in_codec_and_size_are_listed(self):
        ours = {"streams": [{"codec_type": "video", "codec_name": "mpeg4", "width": 320}],
                "format": {"duration": "120.0"}}
        theirs = {"streams": [{"codec_type": "video", "codec_name": "mpeg4", "width": 352},
                              {"codec_type": "audio", "codec_name": "aac"}],
                  "format": {"duration": "120.1"}}
        differences = compare_outputs(ours, theirs)
        self.assertEqual(2, len(differences))
        self.assertTrue(any("width" in d for d in differences))

    def test_extension_from_the_catalogue_name(self):
        self.assertEqual(".mpg", extension("MPEG-2 Movie (*.mpg)"))


class ReadmeBlockTest(unittest.TestCase):
    def test_block_is_added_once_and_then_replaced_in_place(self):
        with tempfile.TemporaryDirectory() as folder:
            readme = Path(folder) / "README.md"
            readme.write_text("# Title\n\ntext\n")
            report.update_readme(readme, "first")
            report.update_readme(readme, "second\n")
            text = readme.read_text()
            self.assertTrue(text.startswith("# Title\n\ntext\n"))
            self.assertEqual(1, text.count(report.BEGIN))
            self.assertNotIn("first", text)
            self.assertRegex(text, re.escape(report.BEGIN) + r"\nsecond\n" +
                             re.escape(report.END) + r"\n$")

    def test_text_after_the_block_is_kept(self):
        with tempfile.TemporaryDirectory() as folder:
            readme = Path(folder) / "README.md"
            readme.write_text(f"a\n{report.BEGIN}\nold\n{report.END}\nafter\n")
            report.update_readme(readme, "new")
            self.assertEqual(f"a\n{report.BEGIN}\nnew\n{report.END}\nafter\n", readme.read_text())


@unittest.skipUnless(Path("/usr/bin/time").exists(), "needs GNU time")
class MeasureTest(unittest.TestCase):
    def test_figures_and_exit_status(self):
        from vbench.measure import timed
        with tempfile.TemporaryDirectory() as folder:
            sample = timed(["sh", "-c", "echo hi >&2; exit 3"], Path(folder) / "log")
            self.assertEqual(3, sample.status)
            self.assertGreater(sample.rss_mb, 0)
            self.assertIn("hi", (Path(folder) / "log").read_text())


if __name__ == "__main__":
    unittest.main()


class KeptResultsTest(unittest.TestCase):
    def test_suites_not_run_keep_the_last_full_figures(self):
        import json
        from vbench.__main__ import _keep_earlier_results
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "results.json"
            path.write_text(json.dumps({"run": {"date": "D1", "quick": False},
                                        "formats": ["old"], "batch": {"b": 1}}))
            results = {"run": {"date": "D2"}, "batch": {"b": 2}}
            _keep_earlier_results(path, results, ["batch"], quick=False)
            self.assertEqual(["old"], results["formats"])
            self.assertEqual({"b": 2}, results["batch"])
            self.assertEqual("D1", results["kept"]["formats"]["date"])
            self.assertNotIn("batch", results["kept"])

    def test_quick_runs_neither_keep_nor_are_kept(self):
        import json
        from vbench.__main__ import _keep_earlier_results
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "results.json"
            path.write_text(json.dumps({"run": {"date": "D1", "quick": True}, "formats": [1]}))
            results = {"run": {}}
            _keep_earlier_results(path, results, ["batch"], quick=False)
            self.assertNotIn("formats", results)
