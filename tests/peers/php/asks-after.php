<?php
// A form that asks for a captcha (?then=captcha) or a login (?then=login) only in the answer to
// its post, as some wikis and blogs do.
require __DIR__ . '/common.php';
session_start();
if ($_SERVER['REQUEST_METHOD'] === 'POST') {
    record_received();
    if (($_GET['then'] ?? '') === 'login') {
        echo '<div class="warningbox">Warning: You are not logged in.</div>'
           . '<form method="post" action="/login.php"><input name="user">'
           . '<input type="password" name="pass"><input type="submit" value="Log in"></form>';
    } else {
        echo '<form method="post" action=""><label>Type the word orange, written backwards'
           . ' <input name="captcha_word"></label><input type="hidden" name="padurl" value="'
           . htmlspecialchars($_POST['padurl'] ?? '') . '"><input type="submit" value="Save">'
           . '</form>';
    }
    exit;
}
?>
<html><body><form method="post" action="">
<input type="text" name="padurl"><input type="submit" name="submit" value="Submit">
</form></body></html>
