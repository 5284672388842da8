#!/usr/bin/env bash
# The image commands through the real command table: argument keys, run modes and answers.
set -u
tool=$1
# shellcheck source=../invoke/expect.sh
source "$(dirname "$0")/../../invoke/expect.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/f/sub"
printf 'ab' >"$work/f/IMG_1.JPG"
printf 'abc' >"$work/f/sub/img_1.nef"
head -c 4096 /dev/zero >"$work/zeros.nef"

expect find_default_depth 0 \
  "[{\"path\":\"$work/f/IMG_1.JPG\",\"stem\":\"img_1\",\"ext\":\"jpg\",\"isRaw\":false,\"size\":2},{\"path\":\"$work/f/sub/img_1.nef\",\"stem\":\"img_1\",\"ext\":\"nef\",\"isRaw\":true,\"size\":3}]" \
  find_images_by_stems "{\"dirs\":[\"$work/f\"],\"stems\":[\"Img_1\"]}"
expect find_null_depth 0 \
  "[{\"path\":\"$work/f/IMG_1.JPG\",\"stem\":\"img_1\",\"ext\":\"jpg\",\"isRaw\":false,\"size\":2},{\"path\":\"$work/f/sub/img_1.nef\",\"stem\":\"img_1\",\"ext\":\"nef\",\"isRaw\":true,\"size\":3}]" \
  find_images_by_stems "{\"dirs\":[\"$work/f\"],\"stems\":[\"Img_1\"],\"maxDepth\":null}"
expect find_depth_zero 0 \
  "[{\"path\":\"$work/f/IMG_1.JPG\",\"stem\":\"img_1\",\"ext\":\"jpg\",\"isRaw\":false,\"size\":2}]" \
  find_images_by_stems "{\"dirs\":[\"$work/f\"],\"stems\":[\"img_1\"],\"maxDepth\":0}"
# A search out of time gives up and says so; one with time left answers as usual.
expect find_out_of_time 1 'A busca nas pastas demorou demais. Verifique se o volume está acessível.' \
  find_images_by_stems "{\"dirs\":[\"$work/f\"],\"stems\":[\"img_1\"],\"searchId\":\"s1\",\"timeoutMs\":0}"
expect find_in_time 0 \
  "[{\"path\":\"$work/f/IMG_1.JPG\",\"stem\":\"img_1\",\"ext\":\"jpg\",\"isRaw\":false,\"size\":2}]" \
  find_images_by_stems "{\"dirs\":[\"$work/f\"],\"stems\":[\"img_1\"],\"maxDepth\":0,\"searchId\":\"s1\",\"timeoutMs\":60000}"
expect expand 0 "[\"$work/f/IMG_1.JPG\",\"$work/f/sub/img_1.nef\"]" \
  expand_dropped_paths "{\"paths\":[\"$work/f\",\"$work/f/IMG_1.JPG\"],\"exts\":[\".jpg\",\"NEF\"]}"
expect list 0 "[\"$work/f/IMG_1.JPG\"]" list_dir_images "{\"path\":\"$work/f\"}"
expect list_file 1 'Não foi possível ler a pasta: Not a directory' list_dir_images "{\"path\":\"$work/f/IMG_1.JPG\"}"
expect authorize_none 0 null authorize_asset_paths '{"paths":[]}'
expect authorize_folder 1 'Arquivo local não encontrado.' authorize_asset_paths "{\"paths\":[\"$work/f\"]}"
expect authorize_file 0 null authorize_asset_paths "{\"paths\":[\"$work/f/IMG_1.JPG\"]}"
expect data_url 0 '"data:image/jpeg;base64,YWI="' read_image_data_url "{\"path\":\"$work/f/IMG_1.JPG\"}"
expect save_text 0 null save_text_file "{\"destPath\":\"$work/t.csv\",\"content\":\"a;b\\n\"}"
expect read_text 0 '"a;b\n"' read_text_file "{\"path\":\"$work/t.csv\"}"
expect save_print 0 "\"$work/f/a_b.jpg\"" save_print_file "{\"dir\":\"$work/f\",\"filename\":\"a/b.jpg\",\"dataBase64\":\"YWI=\"}"
expect thumb_not_raw 1 'Não foi possível decodificar o RAW: Unsupported file format or not RAW file' \
  read_raw_thumb_data_url "{\"path\":\"$work/zeros.nef\",\"max\":null}"

report
