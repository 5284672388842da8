#!/usr/bin/env bash
# The video-package commands through the real command table: the tool lookup (managed copy
# first), the application's cache folder, argument errors and refusals.
set -u
tool=$1
# shellcheck source=../../invoke/expect.sh
source "$(dirname "$0")/../../invoke/expect.sh"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CACHE_HOME=$home/cache XDG_DATA_HOME=$home/data
packages=$home/cache/app.vamoligraduella.uploader/gtv-package
clip=$home/in.mp4
ffmpeg -nostdin -v error -f lavfi -i testsrc=duration=2:size=320x240:rate=25 -c:v libx264 -pix_fmt yuv420p "$clip"

recipe='{"codec":"h264","segmentSeconds":2,"renditions":[{"label":"144p","width":256,"height":144,"videoBitrateKbps":200,"maxrateKbps":220,"bufsizeKbps":300,"audioBitrateKbps":64}]}'

# The machine's ffmpeg and ffprobe; the package lands in the application's cache folder.
out=$("$tool" gtv_package "{\"sourcePath\":\"$clip\",\"videoId\":\"v 1/x\",\"recipe\":$recipe,\"onProgress\":\"channel\"}" 2>/dev/null)
if [[ $out == "{\"dir\":\"$packages/v1x\",\"files\":[\"144p/playlist.m3u8\",\"144p/segment_0000.ts\",\"thumbs/poster.jpg\"]"* ]]; then
  passed=$((passed + 1))
else
  failed=$((failed + 1)); echo "FAIL package: $out"
fi
expect cleanup 0 'null' gtv_cleanup_package "{\"dir\":\"$packages/v1x\"}"
[[ -e $packages/v1x ]] && { failed=$((failed + 1)); echo "FAIL cleanup left the folder"; }
expect cleanup_home 1 'Caminho fora da pasta de trabalho.' gtv_cleanup_package "{\"dir\":\"$home\"}"
expect cleanup_relative 1 'Caminho fora da pasta de trabalho.' gtv_cleanup_package '{"dir":"gtv-package/v1x"}'

expect probe_relative 1 'O caminho do vídeo precisa ser absoluto.' gtv_probe '{"path":"-i"}'
expect package_relative 1 'O caminho do vídeo precisa ser absoluto.' gtv_package \
  "{\"sourcePath\":\"concat:$clip\",\"videoId\":\"v\",\"recipe\":$recipe,\"onProgress\":\"channel\"}"
expect recipe_error 1 'invalid args `recipe` for command `gtv_package`: missing field `renditions`' gtv_package \
  "{\"sourcePath\":\"$clip\",\"videoId\":\"v\",\"recipe\":{\"codec\":\"h264\",\"segmentSeconds\":2},\"onProgress\":\"channel\"}"
expect put_outside 1 'Caminho fora da pasta de trabalho.' gtv_put_file \
  "{\"url\":\"https://127.0.0.1:9/k?X-Amz-Signature=1\",\"path\":\"$clip\",\"contentType\":\"video/mp4\",\"onProgress\":\"channel\"}"

# A managed copy wins over the machine's program.
mkdir -p "$XDG_DATA_HOME/app.vamoligraduella.uploader/media-tools/bin"
managed=$XDG_DATA_HOME/app.vamoligraduella.uploader/media-tools/bin/ffprobe
printf '#!/bin/sh\necho '\''{"streams":[{"codec_type":"video","codec_name":"managed"}],"format":{"size":"1"}}'\''\n' > "$managed"
chmod 755 "$managed"
expect managed_first 0 \
  '{"durationSeconds":0.0,"width":0,"height":0,"fps":0.0,"videoCodec":"managed","audioCodec":null,"formatName":null,"sizeBytes":1}' \
  gtv_probe "{\"path\":\"$clip\"}"

report
