#pragma once
// DOCX toolkit: package access, readers, heading rules, review comments and punctuation.
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/fonts.hpp"
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/kinds.hpp"
#include "vlm_app/core/docxutils/body_text.hpp"
#include "vlm_app/core/docxutils/comments.hpp"
#include "vlm_app/core/docxutils/comment_texts.hpp"
#include "vlm_app/core/docxutils/punct.hpp"
