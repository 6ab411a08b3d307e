# Sourced by the scripts that compare another build with the Linux build:
# make_corpus ROOT DIR fills DIR with the inputs they all run, from the examples to names
# that cannot be opened or written.
make_corpus() {
  local root=$1 corpus=$2
  mkdir -p "$corpus"
  cp "$root"/examples/*.txt "$corpus/"
  "$root/examples/generate-sine.sh" 44100 4410 >"$corpus/lf.txt"
  sed 's/$/\r/' "$corpus/lf.txt" >"$corpus/crlf.txt"
  printf '"time","V(out)","V(in)"\r\n"0","0.25","-0.25"\r\n"0.5","1,5",2\r\n"1",3,"4"\r\n' >"$corpus/quoted.txt"
  printf 'time V(out) V(in)\n0 "0.5" &H1F\n1.5D-3 -0.0 nan.\n3e-3 1e39 -1e-46\n0x1p-3 inf. -nan(0x7ff)\n' >"$corpus/odd.txt"
  printf '0 1 2\n' >"$corpus/one.txt"
  : >"$corpus/none.txt"
  printf '0 1 2\n0.3 3 4\n0.7 5 6\n' >"$corpus/three.txt"
  printf '0 1 2\n1 3 4\n' >"$corpus/take.wav"
  printf '0 1 2\n' >"$corpus/blocked.txt"
  mkdir "$corpus/blocked.wav" "$corpus/adir.txt" "$corpus/sub"
  cp "$corpus/three.txt" "$corpus/sub/in.txt"
  cp "$corpus/three.txt" "$corpus/klänge.txt"
  # Read differently in text mode.
  printf '0 1 2\n1 3 4\n\x1A5 6 7\n' >"$corpus/ctrlz.txt"
  printf '0 1 2\r\r\n0.5 3 4\r\r\n' >"$corpus/crcrlf.txt"
}
