#pragma once

// Qt's own texts (file dialogs, standard buttons, an edit's context menu) in Chinese, as the
// rest of the program speaks, whatever the session's language. Without the translations
// installed they stay as Qt has them.
void LoadQtChineseTranslations();
