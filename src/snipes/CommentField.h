#pragma once

class QLineEdit;

namespace tzm
{

// Keeps a comment field telling the user, as they type, what the add will change: the characters
// the comment encoding drops or turns into a space (and any text past its length cut) are
// underlined, and the tooltip names them and which characters are kept. The comment can still be
// sent as it is. GUI thread; the connection lives as long as the field.
void FollowCommentChanges(QLineEdit* field);

} // namespace tzm
