#!/usr/bin/env bash
# Converts the bundled example and a few edge inputs, then checks that the audio tools that
# are installed (sox, ffprobe, gst-discoverer-1.0, sndfile-info) open the files and see two float channels at the right rate
# and length. Not part of CI: it checks what is on this machine and skips what is missing.
#   tests/check-with-players.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake --preset release >/dev/null
cmake --build build/release >/dev/null
work=$(mktemp -d /tmp/quorlen-players-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/sine440.txt" "$work/sine.txt"
"$root/examples/generate-sine.sh" 48000 44100 >"$work/second.txt"
"$root/build/release/quorlen" "$work/sine.txt" 440 >/dev/null
"$root/build/release/quorlen" "$work/second.txt" 440 >/dev/null

checked=0
check() {
  local file=$1 rate=$2 frames=$3
  if command -v sox >/dev/null; then
    [[ $(sox --i -c "$file") == 2 ]] && [[ $(sox --i -r "$file") == "$rate" ]] &&
      [[ $(sox --i -s "$file") == "$frames" ]] && [[ $(sox --i -e "$file") == "Floating Point PCM" ]] ||
      { echo "sox disagrees about $file" >&2; exit 1; }
    sox "$file" -n stat 2>/dev/null || { echo "sox cannot decode $file" >&2; exit 1; }
    checked=$((checked + 1))
  fi
  if command -v ffprobe >/dev/null; then
    local info
    info=$(ffprobe -v error -show_entries stream=channels,sample_rate,codec_name -of compact "$file")
    [[ $info == *"codec_name=pcm_f32le"* && $info == *"sample_rate=$rate"* && $info == *"channels=2"* ]] ||
      { echo "ffprobe disagrees about $file: $info" >&2; exit 1; }
    checked=$((checked + 1))
  fi
  # GStreamer stands for most desktop players, libsndfile for Audacity and the like.
  if command -v gst-discoverer-1.0 >/dev/null; then
    local info
    info=$(gst-discoverer-1.0 "$file" 2>&1)
    [[ $info == *"Sample rate: $rate"* && $info == *"Channels: 2"* ]] ||
      { echo "gst-discoverer-1.0 disagrees about $file: $info" >&2; exit 1; }
    checked=$((checked + 1))
  fi
  if command -v sndfile-info >/dev/null; then
    local info
    info=$(sndfile-info "$file" 2>&1)
    [[ $info == *"Sample Rate : $rate"* && $info == *"Frames      : $frames"* &&
      $info == *"Channels    : 2"* ]] ||
      { echo "sndfile-info disagrees about $file: $info" >&2; exit 1; }
    checked=$((checked + 1))
  fi
}
check "$work/sine.wav" 48000 48000
check "$work/second.wav" 44100 48000
if ((checked == 0)); then
  echo "no player is installed; nothing checked (Debian: sox, ffmpeg, gstreamer1.0-plugins-base-apps, sndfile-programs)"
else
  echo "the installed players open every file ($checked checks)"
fi
