<?php
// Download sites' forms with their own choices: a category tree in optgroups, a license, system
// boxes and languages, in English (a 2008 table layout), in German (ISO-8859-1, fieldsets and
// <label for>), and a site that takes freeware only.
require __DIR__ . '/common.php';
if ($_SERVER['REQUEST_METHOD'] === 'POST') {
    record_received();
    echo 'Thank you for your submission';
    exit;
}
$site = $_GET['site'] ?? 'en';
if ($site === 'en') { ?>
<html><body><form method="post" action="fit.php"><table>
<tr><td>PAD URL:</td><td><input name="padurl" size="60"></td></tr>
<tr><td>Your website:</td><td><input name="website_url" size="60"></td></tr>
<tr><td>Category:</td><td><select name="category"><option value="">-- Select category --</option>
<optgroup label="Games"><option value="31">Arcade</option><option value="32">Puzzle</option></optgroup>
<optgroup label="Utilities"><option value="51">Backup</option><option value="52">Clipboard</option>
<option value="53">File Managers</option></optgroup></select></td></tr>
<tr><td>License:</td><td><select name="license"><option value="1">Freeware</option>
<option value="2">Shareware</option><option value="3">Demo</option><option value="4">Commercial</option></select></td></tr>
<tr><td>Platforms:</td><td><label><input type="checkbox" name="os[]" value="xp"> Windows XP</label>
<label><input type="checkbox" name="os[]" value="w7"> Windows 7</label>
<label><input type="checkbox" name="os[]" value="w10"> Windows 10</label>
<label><input type="checkbox" name="os[]" value="lin"> Linux</label>
<label><input type="checkbox" name="os[]" value="mac"> Mac OS X</label></td></tr>
<tr><td>Languages:</td><td><select name="lang[]" multiple><option>English</option><option>German</option>
<option>French</option><option>Spanish</option></select></td></tr>
<tr><td>Short description:</td><td><input name="shortdesc" maxlength="80" size="80"></td></tr>
<tr><td>Description (max. 450 characters):</td><td><textarea name="desc" maxlength="450"></textarea></td></tr>
<tr><td></td><td><input type="submit" value="Submit"></td></tr></table></form></body></html>
<?php } elseif ($site === 'de') {
    header('Content-Type: text/html; charset=ISO-8859-1');
    echo iconv('UTF-8', 'ISO-8859-1', <<<'HTML'
<html lang="de"><body><form method="post" action="fit.php">
<fieldset><legend>Programm</legend>
<label for="pad">PAD-Datei (URL)</label> <input id="pad" name="pad_url">
<label for="kat">Kategorie</label> <select id="kat" name="kategorie"><option value="0">Bitte wählen</option>
<optgroup label="Spiele"><option value="s1">Actionspiele</option><option value="s2">Denkspiele</option></optgroup>
<optgroup label="System-Werkzeuge"><option value="w1">Datensicherung</option><option value="w2">Dateiverwaltung</option></optgroup>
</select></fieldset>
<fieldset><legend>Lizenz</legend>
<input type="radio" id="l1" name="lizenz" value="f"><label for="l1">Freeware</label>
<input type="radio" id="l2" name="lizenz" value="s"><label for="l2">Shareware</label>
<input type="radio" id="l3" name="lizenz" value="d"><label for="l3">Demoversion</label></fieldset>
<fieldset><legend>Betriebssysteme</legend>
<input type="checkbox" id="o1" name="os_win" value="1"><label for="o1">Windows</label>
<input type="checkbox" id="o2" name="os_linux" value="1"><label for="o2">Linux</label>
<input type="checkbox" id="o3" name="os_mac" value="1"><label for="o3">macOS</label></fieldset>
<label for="spr">Sprache</label> <select id="spr" name="sprache"><option value="de">Deutsch</option><option value="en">Englisch</option></select>
<label for="k">Kurzbeschreibung (max. 45 Zeichen)</label> <input id="k" name="kurz">
<label for="b">Beschreibung</label> <textarea id="b" name="beschreibung" maxlength="250"></textarea>
<input type="checkbox" id="agb" name="agb" value="ja" required><label for="agb">Ich akzeptiere die Nutzungsbedingungen</label>
<input type="submit" value="Eintragen"></form></body></html>
HTML);
} else { ?>
<form method="post" action="fit.php"><input name="padurl">
<select name="license"><option value="">-- Select --</option><option value="fw">Freeware</option></select>
<input type="submit" value="Submit"></form>
<?php }
