<?php
// A multipart form, decoded by PHP itself.
require __DIR__ . '/common.php';
if ($_SERVER['REQUEST_METHOD'] === 'POST') {
    record_received();
    echo !empty($_POST['padurl']) ? 'Thank you for your submission' : 'Error: no PAD address';
    exit;
}
?>
<form method="post" action="multipart.php?step=2" enctype="multipart/form-data">
<input name="padurl"><textarea name="note">a
b</textarea><input type="submit" name="go" value="Go">
</form>
